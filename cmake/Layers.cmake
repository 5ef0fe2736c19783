# The layers from the bottom up.
set(QV_LAYERS platform engine framework game)

# A layer is one static library made of every source below its folder (the executable's
# main.cpp excepted), so adding a class needs no edit here. Each layer carries the project's
# build options (qv_options) to everything that links it.
# Its include folder, <build>/layer-include/<folder>, holds links to its own folder and to the
# layers below it, and nothing else: an include of a higher layer does not compile.
function(qv_layer name folder)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${PROJECT_SOURCE_DIR}/${folder}/*.cpp ${PROJECT_SOURCE_DIR}/${folder}/*.c)
  list(FILTER srcs EXCLUDE REGEX "/${folder}/main\\.cpp$")
  add_library(${name} STATIC ${srcs} ${PROJECT_SOURCE_DIR}/cmake/layer_anchor.cpp)
  set(root ${PROJECT_BINARY_DIR}/layer-include/${folder})
  file(MAKE_DIRECTORY ${root})
  foreach(layer ${QV_LAYERS})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${layer} ${root}/${layer} SYMBOLIC)
    if(layer STREQUAL folder)
      break()
    endif()
  endforeach()
  target_include_directories(${name} PUBLIC ${root})
  target_link_libraries(${name} PUBLIC qv_options PRIVATE qv_fuzz_coverage)
endfunction()
