// The machine settings: every value out of range is named in its message.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "host/settings.h"

namespace {

// Feeds host::read_settings from a map instead of the real environment: each test fills env, and
// get looks names up in it as getenv would, with null for a name that is not set. All tests share
// this one map, so each clears or reassigns it before reading, or values from an earlier case
// would leak in. Accepted input must give settings; refused input must give none, and an error
// text that contains the variable's name.
std::map<std::string, std::string> env;
// The pointer leads into the string held by env, so it lasts only until that entry changes or
// goes. A variable set to nothing gives an empty string, not null; the empty SNIPORA_DISK_FREE
// below is refused for that reason, while an absent one takes the default.
const char* get(const char* name) {
  auto it = env.find(name);
  return it == env.end() ? nullptr : it->second.c_str();
}

TEST(Settings, DefaultsWithNothingSet) {
  env.clear();
  std::string error;
  auto s = host::read_settings(get, &error);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->adapter, pc::AdapterKind::vga);
  EXPECT_TRUE(s->mouse);
  EXPECT_FALSE(s->diagnostics);
  EXPECT_EQ(s->ems_kb, 8192u);
  EXPECT_EQ(s->conv_kb, 560u);
  EXPECT_FALSE(s->display.has_value());
  EXPECT_EQ(s->disk_free, UINT64_MAX);
  EXPECT_EQ(s->graphics, host::GraphicsKind::automatic);
}

TEST(Settings, ValuesAreRead) {
  // 600 is the upper limit for conventional memory, as 601 is refused below. Zero is a real value
  // for EMS and free disk, not a request for the defaults.
  env = {{"SNIPORA_ADAPTER", "hercules"}, {"SNIPORA_MOUSE", "off"},   {"SNIPORA_EMS_KB", "0"},
         {"SNIPORA_CONV_KB", "600"},      {"SNIPORA_DISK_FREE", "0"}, {"SNIPORA_DISPLAY", "none"},
         {"SNIPORA_CONSOLE", "stderr"},   {"SNIPORA_DRIVE_C", "/"},   {"SNIPORA_GRAPHICS", "kitty"},
         {"SNIPORA_DIAGNOSTICS", "1"}};
  std::string error;
  auto s = host::read_settings(get, &error);
  ASSERT_TRUE(s) << error;
  EXPECT_EQ(s->adapter, pc::AdapterKind::hercules);
  EXPECT_FALSE(s->mouse);
  EXPECT_TRUE(s->diagnostics);
  EXPECT_EQ(s->ems_kb, 0u);
  EXPECT_EQ(s->conv_kb, 600u);
  EXPECT_EQ(s->disk_free, 0u);
  EXPECT_EQ(s->display, host::DisplayKind::none);
  EXPECT_EQ(s->console, host::ConsoleKind::standard_error);
  EXPECT_EQ(s->graphics, host::GraphicsKind::kitty);
}

TEST(Settings, TheAdapterSwitchBringsItsCardUnlessTheSettingChoosesOne) {
  struct Case {
    const char* setting;  // SNIPORA_ADAPTER, or null
    const char* given;    // the fourth argument, or null
    pc::AdapterKind adapter;
  };
  const Case cases[] = {
      {nullptr, "/CGA", pc::AdapterKind::cga},
      {nullptr, "/EGA", pc::AdapterKind::ega},
      {nullptr, "/VGA", pc::AdapterKind::vga},
      {nullptr, "/HER", pc::AdapterKind::hercules},
      {nullptr, "/hercules", pc::AdapterKind::hercules},  // four characters, any case
      {nullptr, "/HE", pc::AdapterKind::vga},
      {nullptr, "HER", pc::AdapterKind::vga},
      {nullptr, nullptr, pc::AdapterKind::vga},
      {"vga", "/HER", pc::AdapterKind::vga},  // the card that PC has
      {"cga", "/EGA", pc::AdapterKind::cga},
      {"none", "/VGA", pc::AdapterKind::none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.setting ? c.setting : "-") + " " + (c.given ? c.given : "-"));
    env.clear();
    if (c.setting) env["SNIPORA_ADAPTER"] = c.setting;
    std::string error;
    // A setting wins over the switch: "cga" with /EGA gives cga. Without a setting, an
    // unrecognised switch such as /HE is no error and leaves vga.
    auto s = host::read_settings(get, &error, c.given);
    ASSERT_TRUE(s) << error;
    EXPECT_EQ(s->adapter, c.adapter);
  }
}

TEST(Settings, BadValuesAreRefusedByName) {
  const std::pair<const char*, const char*> cases[] = {
      {"SNIPORA_ADAPTER", "svga"},
      {"SNIPORA_MOUSE", "yes"},
      {"SNIPORA_DIAGNOSTICS", "yes"},
      {"SNIPORA_EMS_KB", "32769"},
      {"SNIPORA_EMS_KB", "-1"},
      {"SNIPORA_CONV_KB", "601"},
      {"SNIPORA_CONV_KB", "12k"},
      {"SNIPORA_DISK_FREE", ""},
      {"SNIPORA_DISPLAY", "x11"},
      {"SNIPORA_CONSOLE", "file"},
      {"SNIPORA_GRAPHICS", "iterm"},
      {"SNIPORA_DRIVE_C", "/no/such/folder"},
      {"SNIPORA_INPUT", "/no/such/script"},
  };
  for (auto [name, value] : cases) {
    SCOPED_TRACE(std::string(name) + "=" + value);
    env = {{name, value}};
    std::string error;
    EXPECT_FALSE(host::read_settings(get, &error));
    EXPECT_NE(error.find(name), std::string::npos) << error;
  }
}

}  // namespace
