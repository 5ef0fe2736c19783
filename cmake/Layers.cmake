# A layer is one static library made of every source below its folder (the executable's
# main.cpp excepted), so adding a class needs no edit here.
function(qv_layer name folder)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/${folder}/*.c)
  list(FILTER srcs EXCLUDE REGEX "/${folder}/main\\.cpp$")
  add_library(${name} STATIC ${srcs} ${CMAKE_SOURCE_DIR}/cmake/layer_anchor.cpp)
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_compile_definitions(${name} PRIVATE QV_LAYER_${name})
endfunction()

# Links a whole layer, for objects that register themselves and would otherwise be dropped.
function(qv_link_whole target lib)
  target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${lib}>")
endfunction()
