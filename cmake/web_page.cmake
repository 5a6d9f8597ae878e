# The page: the window build on WebGL 2, one frame per display refresh from the browser,
# the assets and the font packed into index.data, saved progress on IndexedDB (web/pre.js).
if(NOT HOPRUSH_WINDOW)
  return()
endif()
file(GLOB_RECURSE BACKEND_SRC CONFIGURE_DEPENDS src/backend/*.cpp)
add_library(hr_backend STATIC ${BACKEND_SRC})
target_link_libraries(hr_backend PUBLIC hr_app PkgConfig::SDL2)
target_compile_definitions(hr_backend PUBLIC HOPRUSH_HAS_WINDOW=1)

set(HOPRUSH_PAGE_FONT /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf)
file(GLOB_RECURSE PAGE_ASSETS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/*)
add_executable(hoprush_page src/app/web_main.cpp src/app/window_main.cpp)
target_link_libraries(hoprush_page PRIVATE hr_backend)
# index.js loads index.wasm and index.data; web/package.py puts the page's own files beside
# them (the page, its start script, the service worker, the manifest, the icons) and their
# compressed copies.
set_target_properties(hoprush_page PROPERTIES OUTPUT_NAME index SUFFIX .js
                      RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/web)
target_link_options(hoprush_page PRIVATE
  -sENVIRONMENT=web -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2 -sEXIT_RUNTIME=0
  "SHELL:--pre-js ${CMAKE_SOURCE_DIR}/web/pre.js"
  "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/assets@/assets"
  "SHELL:--preload-file ${HOPRUSH_PAGE_FONT}@${HOPRUSH_PAGE_FONT}"
  "SHELL:-sEXPORTED_RUNTIME_METHODS=[FS,ccall]"
  # What SDL2's browser audio calls from its JavaScript.
  "SHELL:-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${CMAKE_SOURCE_DIR}/web/sdl_js_funcs.json")
set_property(TARGET hoprush_page APPEND PROPERTY LINK_DEPENDS
             ${CMAKE_SOURCE_DIR}/web/pre.js ${PAGE_ASSETS})

set(PAGE_FILES ${CMAKE_SOURCE_DIR}/web/index.html ${CMAKE_SOURCE_DIR}/web/boot.js ${CMAKE_SOURCE_DIR}/web/sw.js
    ${CMAKE_SOURCE_DIR}/web/manifest.webmanifest ${CMAKE_SOURCE_DIR}/web/package.py ${CMAKE_SOURCE_DIR}/dist/hoprush.svg)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/web/sw.js
  COMMAND python3 ${CMAKE_SOURCE_DIR}/web/package.py ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/web
  DEPENDS hoprush_page ${PAGE_FILES}
  COMMENT "The page's files, the offline copy's list and the compressed copies" VERBATIM)
add_custom_target(hoprush_page_files ALL DEPENDS ${CMAKE_BINARY_DIR}/web/sw.js)
