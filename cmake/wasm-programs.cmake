# Both programs built for WebAssembly with emscripten (emcmake), in a build of their own under
# this one, and copied to its top: blobcount.js and blobcount-firstpass.js, each beside its
# .wasm, run by node. Defines the target wasm_programs and the paths wasmBlobcount and
# wasmFirstpass.
#
# The programs open and read files through node's own fs (BLOBCOUNT_NODE_FILES), and their
# standard streams through emscripten's layer over the host's (NODERAWFS, not its file system
# in memory). Link options: memory grows as the image needs, up to the 4 GiB that
# 32-bit WebAssembly addresses; the exit status is the program's; and the module is compiled
# at start without fetch(), which node cannot point at a file path.
include(ExternalProject)
find_program(EMCMAKE emcmake REQUIRED)
find_program(NODE node REQUIRED)

set(wasmLinkOptions
  -sNODERAWFS=1 -sALLOW_MEMORY_GROWTH=1 -sMAXIMUM_MEMORY=4GB -sENVIRONMENT=node
  -sEXIT_RUNTIME=1 -sWASM_ASYNC_COMPILATION=0)
list(JOIN wasmLinkOptions " " wasmLinkOptions)
set(wasmBlobcount ${PROJECT_BINARY_DIR}/blobcount.js)
set(wasmFirstpass ${PROJECT_BINARY_DIR}/blobcount-firstpass.js)
set(wasmFiles ${wasmBlobcount} ${PROJECT_BINARY_DIR}/blobcount.wasm
  ${wasmFirstpass} ${PROJECT_BINARY_DIR}/blobcount-firstpass.wasm)

ExternalProject_Add(wasm_programs
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${PROJECT_BINARY_DIR}/emscripten
  CONFIGURE_COMMAND ${EMCMAKE} ${CMAKE_COMMAND} -S <SOURCE_DIR> -B <BINARY_DIR>
    -G ${CMAKE_GENERATOR} -DCMAKE_BUILD_TYPE=Release -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
    -DBLOBCOUNT_BUILD_TESTS=OFF -DBLOBCOUNT_NODE_FILES=ON
    -DCMAKE_EXE_LINKER_FLAGS=${wasmLinkOptions}
  # Debian's emscripten runs its JavaScript optimiser under node, with acorn from Debian's
  # node-acorn, which a node from elsewhere does not search for.
  BUILD_COMMAND ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs
    ${CMAKE_COMMAND} --build <BINARY_DIR> --target blobcount blobcount-firstpass
  INSTALL_COMMAND ${CMAKE_COMMAND} -E copy
    <BINARY_DIR>/blobcount.js <BINARY_DIR>/blobcount.wasm
    <BINARY_DIR>/blobcount-firstpass.js <BINARY_DIR>/blobcount-firstpass.wasm
    ${PROJECT_BINARY_DIR}
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${wasmFiles}
)
