# The reserved document area (format::g_document_area): doxpack packs
# data/walkthrough.txt into the C++ source that defines it. A fault in the
# text stops the build with FILE:LINE:COLUMN. Without the text the program
# carries an empty document. The glob notices the text file appearing or
# going away at build time.
file(GLOB document_text CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/data/walkthrough.txt)
if(NOT document_text)
  set(document_text ${CMAKE_CURRENT_BINARY_DIR}/empty_document.txt)
  file(WRITE ${document_text} "")
endif()
set(document_source ${CMAKE_CURRENT_BINARY_DIR}/document_area_data.cpp)
add_custom_command(
  OUTPUT ${document_source}
  COMMAND doxpack ${document_text} --cpp -o ${document_source}
  DEPENDS doxpack ${document_text}
  COMMENT "Packing the document into the reserved document area"
  VERBATIM)
target_sources(doxview_app PRIVATE ${document_source})
