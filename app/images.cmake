# The two stored screens are crunched at build time from their sources in
# data/, by the doxcrunch tool, into C++ sources in the build folder.
set(doxview_images_dir ${CMAKE_CURRENT_BINARY_DIR}/images)
file(MAKE_DIRECTORY ${doxview_images_dir})
foreach(image menu:kMenuImage closing:kClosingImage)
  string(REPLACE ":" ";" image ${image})
  list(GET image 0 source_name)
  list(GET image 1 array_name)
  set(source ${PROJECT_SOURCE_DIR}/data/${source_name}.screen)
  set(output ${doxview_images_dir}/${source_name}_image.cpp)
  add_custom_command(
    OUTPUT ${output}
    COMMAND doxcrunch ${source} --stored --cpp app::${array_name} -o ${output}
    DEPENDS doxcrunch ${source}
    COMMENT "Crunching data/${source_name}.screen"
    VERBATIM)
  target_sources(doxview_app PRIVATE ${output})
endforeach()
