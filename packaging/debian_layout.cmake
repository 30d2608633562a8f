# Run by `cmake --install` as the last step: when CPack stages the Debian
# package (SNIPORA_DEBIAN, from CPACK_CUSTOM_INSTALL_VARIABLES), the staged
# files take Debian's layout: the manual page compressed with gzip -9n, the
# licence as the copyright file, and a compressed changelog.
if(NOT SNIPORA_DEBIAN)
  return()
endif()
set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(doc "${root}/${SNIPORA_DOCDIR}")
function(gzip_n file)
  execute_process(COMMAND gzip -9nf "${file}" COMMAND_ERROR_IS_FATAL ANY)
endfunction()
gzip_n("${root}/${SNIPORA_MANDIR}/man1/snipora.1")
file(REMOVE "${doc}/LICENSE")
file(COPY_FILE "${SNIPORA_PACKAGING_DIR}/copyright" "${doc}/copyright")
file(COPY_FILE "${SNIPORA_CHANGELOG}" "${doc}/changelog")
gzip_n("${doc}/changelog")
