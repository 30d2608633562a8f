// SDL2, loaded when a window is wanted: a headless, scripted or terminal run
// never maps it nor the many libraries it brings along. The window code
// calls SDL through `sdl::api` once `sdl::load` has succeeded.
#pragma once
#include <SDL.h>

#include <string>

namespace host::sdl {

// Each function the window display calls, by its name without "SDL_".
// SDL_BlitSurface is a macro for SDL_UpperBlit.
// clang-format off
#define SNIPORA_SDL_FUNCTIONS(X) \
  X(CreateRGBSurfaceWithFormat) \
  X(CreateWindow) \
  X(DestroyWindow) \
  X(FillRect) \
  X(FlushEvents) \
  X(FreeSurface) \
  X(GetDisplayBounds) \
  X(GetCurrentVideoDriver) \
  X(GetDisplayUsableBounds) \
  X(GetError) \
  X(GetGlobalMouseState) \
  X(GetNumVideoDisplays) \
  X(GetTicks64) \
  X(GetWindowDisplayIndex) \
  X(GetWindowPosition) \
  X(GetWindowSize) \
  X(GetWindowSurface) \
  X(InitSubSystem) \
  X(MapRGB) \
  X(PeepEvents) \
  X(PollEvent) \
  X(PumpEvents) \
  X(QuitSubSystem) \
  X(RaiseWindow) \
  X(SetHint) \
  X(SetWindowSize) \
  X(SetWindowTitle) \
  X(ShowCursor) \
  X(UpdateWindowSurface) \
  X(UpperBlit) \
  X(WarpMouseInWindow)
// clang-format on

struct Api {
#define SNIPORA_SDL_POINTER(name) decltype(&::SDL_##name) name = nullptr;
  SNIPORA_SDL_FUNCTIONS(SNIPORA_SDL_POINTER)
#undef SNIPORA_SDL_POINTER
};
extern Api api;

// The library SDL2's runtime package installs.
constexpr const char* LIBRARY = "libSDL2-2.0.so.0";

// Loads SDL2 once and for all; false and a message when it cannot be had.
bool load(std::string* error);

}  // namespace host::sdl
