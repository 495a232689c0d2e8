# velmora_utf8_manifest(target): on Windows the program runs with the UTF-8 code page, so that
# its narrow argv, environment and file names carry any name ("Spielabend_München.mp4").
function(velmora_utf8_manifest target)
  if(NOT WIN32)
    return()
  endif()
  set(manifest ${CMAKE_SOURCE_DIR}/packaging/windows/utf8.manifest)
  if(MSVC)
    target_sources(${target} PRIVATE ${manifest}) # the linker merges it into its own
  else()
    set(VELMORA_UTF8_MANIFEST ${manifest})
    configure_file(${CMAKE_SOURCE_DIR}/packaging/windows/utf8.rc.in
                   ${CMAKE_BINARY_DIR}/velmora_utf8.rc @ONLY)
    target_sources(${target} PRIVATE ${CMAKE_BINARY_DIR}/velmora_utf8.rc)
  endif()
endfunction()
