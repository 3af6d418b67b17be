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
