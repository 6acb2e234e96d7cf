# The web page: its WebAssembly module built with emscripten (emcmake) in a build of its own
# under this one, then made into one self-contained index.html at the top of this build, and
# its tests run in a headless Chromium. The native programs of this build are the reference
# that the tests and the browser bench hold the page against.
include(ExternalProject)
find_program(EMCMAKE emcmake REQUIRED)
find_program(NODE node REQUIRED)
find_program(NPM npm REQUIRED)

set(pageModuleDir ${PROJECT_BINARY_DIR}/emscripten)
set(pageModule ${pageModuleDir}/page_module.js ${pageModuleDir}/page_module.wasm)
# With WebAssembly SIMD (-msimd128, in every browser since 2021) clang vectorises the passes'
# plain loops: in the worker against without it, the first pass on noise at 4096² took 0.37x
# the time and on coins 0.57x, the second pass 0.47x and 0.40x (at 025c9e3, Chromium 156). The
# kernels' forms for x86 stay off: SSE2 translated to WebAssembly printed noise in 2x the
# time, and the vector types' first pass lost on coins at 2048².
ExternalProject_Add(page_module
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${pageModuleDir}
  CONFIGURE_COMMAND ${EMCMAKE} ${CMAKE_COMMAND} -S <SOURCE_DIR> -B <BINARY_DIR>
    -G ${CMAKE_GENERATOR} -DCMAKE_BUILD_TYPE=Release -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
    -DBLOBCOUNT_BUILD_TESTS=OFF -DCMAKE_CXX_FLAGS=-msimd128
  # Debian's emscripten runs its JavaScript optimiser under node, with acorn from Debian's
  # node-acorn, which a node from elsewhere does not search for.
  BUILD_COMMAND ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs
    ${CMAKE_COMMAND} --build <BINARY_DIR> --target page_module
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${pageModule}
)

set(webSource ${PROJECT_SOURCE_DIR}/web)
set(pageParts
  ${webSource}/src/index.html ${webSource}/src/style.css ${webSource}/src/page.js
  ${webSource}/src/worker.js)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/index.html
  COMMAND ${NODE} ${webSource}/assemble_page.mjs ${pageParts} ${pageModule}
    ${PROJECT_BINARY_DIR}/index.html
  DEPENDS ${webSource}/assemble_page.mjs ${pageParts} ${pageModule}
  COMMENT "Assembling index.html"
)

# The tests and the bench run from a copy in this build, beside the node_modules that npm
# installs there from the lock file, so the source tree stays clean.
set(pageTests ${PROJECT_BINARY_DIR}/page-tests)
set(pageTestFiles
  ${webSource}/tests/package.json ${webSource}/tests/package-lock.json
  ${webSource}/tests/browser.mjs ${webSource}/tests/page_test.mjs
  ${PROJECT_SOURCE_DIR}/bench/page_bench.mjs)
set(pageTestCopies)
foreach(file IN LISTS pageTestFiles)
  cmake_path(GET file FILENAME name)
  add_custom_command(OUTPUT ${pageTests}/${name}
    COMMAND ${CMAKE_COMMAND} -E copy ${file} ${pageTests}/${name}
    DEPENDS ${file})
  list(APPEND pageTestCopies ${pageTests}/${name})
endforeach()
add_custom_command(OUTPUT ${pageTests}/node_modules/.package-lock.json
  COMMAND ${NPM} ci --no-audit --no-fund --loglevel=error
  WORKING_DIRECTORY ${pageTests}
  DEPENDS ${pageTests}/package.json ${pageTests}/package-lock.json
  COMMENT "Installing puppeteer-core from the lock file"
)
add_custom_target(web_page ALL DEPENDS ${PROJECT_BINARY_DIR}/index.html ${pageTestCopies}
  ${pageTests}/node_modules/.package-lock.json)

# The same cases in Chromium and, where Debian's Firefox ESR is installed, in Firefox. A run
# takes seconds; Firefox under WebDriver BiDi hung once in about twenty runs on a loaded machine,
# so a test stops after three minutes, and the web test preset runs a failed one once more.
enable_testing()
set(pageTestEnvironment
  PAGE=${PROJECT_BINARY_DIR}/index.html
  BLOBCOUNT=$<TARGET_FILE:blobcount>
  FIRSTPASS=$<TARGET_FILE:blobcount-firstpass>
  EXAMPLES=${PROJECT_SOURCE_DIR}/examples
  FIXTURES=${webSource}/tests/fixtures)
add_test(NAME page_chromium COMMAND ${NODE} ${pageTests}/page_test.mjs)
set_tests_properties(page_chromium PROPERTIES TIMEOUT 180 ENVIRONMENT "${pageTestEnvironment}")
find_program(FIREFOX firefox-esr)
if(FIREFOX)
  add_test(NAME page_firefox COMMAND ${NODE} ${pageTests}/page_test.mjs)
  set_tests_properties(page_firefox PROPERTIES TIMEOUT 180 ENVIRONMENT
    "${pageTestEnvironment};BLOBCOUNT_BROWSER=firefox;BLOBCOUNT_FIREFOX=${FIREFOX}")
endif()

# The browser bench, run by hand (cmake --build build/web --target web_bench): the worker's
# operations against the native ones of operation_times, on the real pictures that
# bench/real_pictures.py writes into BLOBCOUNT_PICTURES and on noise.
set(BLOBCOUNT_PICTURES ${PROJECT_BINARY_DIR}/pictures CACHE PATH
  "Folder of coins-2048.txt and coins-4096.txt for the browser bench")
add_executable(operation_times ${PROJECT_SOURCE_DIR}/bench/operation_times.cpp)
target_link_libraries(operation_times PRIVATE
  blobcount::image blobcount::labeling blobcount::warnings)
add_custom_target(web_bench
  COMMAND ${CMAKE_COMMAND} -E env PAGE=${PROJECT_BINARY_DIR}/index.html
    OPERATION_TIMES=$<TARGET_FILE:operation_times> PICTURES=${BLOBCOUNT_PICTURES}
    ${NODE} ${pageTests}/page_bench.mjs
  DEPENDS web_page operation_times
  USES_TERMINAL
)
