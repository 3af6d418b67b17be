# The reserved screens area: doxpack crunches data/menu.screen and
# data/closing.screen, checks them as it checks a user's screens, and writes
# them with the farewell line of data/farewell.txt into the C++ source that
# defines the area.
set(screens_menu ${PROJECT_SOURCE_DIR}/data/menu.screen)
set(screens_closing ${PROJECT_SOURCE_DIR}/data/closing.screen)
set(screens_farewell ${PROJECT_SOURCE_DIR}/data/farewell.txt)
# The farewell line is given on doxpack's command line, so a change to it
# configures the build anew.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${screens_farewell})
file(STRINGS ${screens_farewell} farewell_line LIMIT_COUNT 1)
set(screens_source ${CMAKE_CURRENT_BINARY_DIR}/screens_area_data.cpp)
add_custom_command(
  OUTPUT ${screens_source}
  COMMAND doxpack --screens-cpp --menu ${screens_menu} --closing ${screens_closing}
    --farewell "${farewell_line}" -o ${screens_source}
  DEPENDS doxpack ${screens_menu} ${screens_closing}
  COMMENT "Crunching the menu and closing screens into the reserved screens area"
  VERBATIM)
target_sources(doxview_app PRIVATE ${screens_source})

# The screens of doxview's own frame around a text file (--framed): the
# menu and the closing screen, crunched by doxcrunch into arrays the program
# keeps as they are; the file's name is written on them when they show.
foreach(pair file_menu:FileMenu file_closing:FileClosing)
  string(REPLACE ":" ";" pair ${pair})
  list(GET pair 0 image)
  list(GET pair 1 camel)
  set(image_source ${CMAKE_CURRENT_BINARY_DIR}/${image}_image.cpp)
  add_custom_command(
    OUTPUT ${image_source}
    COMMAND doxcrunch ${PROJECT_SOURCE_DIR}/data/${image}.screen --stored
      --cpp app::k${camel}Image -o ${image_source}
    DEPENDS doxcrunch ${PROJECT_SOURCE_DIR}/data/${image}.screen
    COMMENT "Crunching the ${image} screen of the frame around a text file"
    VERBATIM)
  target_sources(doxview_app PRIVATE ${image_source})
endforeach()
