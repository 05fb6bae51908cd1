# Installing Vintrel like any other program: the two programs, the desktop entry, the icon, the
# file types, manual pages, bash completion and the documents, and a Debian package of them.
# The version is the project's VERSION; the manual pages and the completion are made at build
# time from the programs' own help and definitions, so they cannot drift from them.
include(GNUInstallDirs)

set(VINTREL_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")
file(MAKE_DIRECTORY "${VINTREL_GENERATED_DIR}")

# Written to a scratch file and copied only when it changed, so that a configure run that
# changes nothing rebuilds nothing.
function(vintrel_write_generated name content)
  file(WRITE "${VINTREL_GENERATED_DIR}/${name}.new" "${content}")
  configure_file("${VINTREL_GENERATED_DIR}/${name}.new" "${VINTREL_GENERATED_DIR}/${name}" COPYONLY)
endfunction()

vintrel_write_generated(VintrelVersion.h
  "#pragma once\n\n// The version both programs report, from the project's VERSION in CMakeLists.txt.\nnamespace vintrel {\ninline constexpr const char* kVersion = \"${PROJECT_VERSION}\";\n}  // namespace vintrel\n")

# The README goes into the program for the window's Guide; editing it configures anew.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/README.md")
file(READ "${CMAKE_SOURCE_DIR}/README.md" vintrel_readme)
vintrel_write_generated(ReadmeText.cpp
  "// The README as built, for the window's Guide (written by the build from README.md).\nnamespace vintrel {\nextern const char* const kReadmeMarkdown;\nconst char* const kReadmeMarkdown = R\"vintrel_readme(${vintrel_readme})vintrel_readme\";\n}  // namespace vintrel\n")
target_sources(vintrel_app PRIVATE "${VINTREL_GENERATED_DIR}/ReadmeText.cpp")
target_include_directories(vintrel_app PUBLIC "${VINTREL_GENERATED_DIR}")

# --- Files made at build time -----------------------------------------------------------------
find_program(VINTREL_HELP2MAN help2man)
find_program(VINTREL_RSVG_CONVERT rsvg-convert)
set(VINTREL_ICON_SIZES 16 24 32 48 64 128 256)
set(made "")

if(VINTREL_HELP2MAN)
  set(vintrel_man_cli "${VINTREL_GENERATED_DIR}/vintrel-cli.1")
  set(vintrel_man_subcommands "${VINTREL_GENERATED_DIR}/vintrel-cli-subcommands.h2m")
  add_custom_command(OUTPUT "${vintrel_man_cli}.gz"
    COMMAND vintrel-cli manual-sections > "${vintrel_man_subcommands}"
    COMMAND "${VINTREL_HELP2MAN}" --no-info --no-discard-stderr
            --name "batch tool for the occupancy-grid maps of mobile robots"
            --include "${vintrel_man_subcommands}" --include "${CMAKE_SOURCE_DIR}/data/vintrel-cli.h2m"
            --output "${vintrel_man_cli}" $<TARGET_FILE:vintrel-cli>
    COMMAND gzip -9nf "${vintrel_man_cli}"
    DEPENDS vintrel-cli "${CMAKE_SOURCE_DIR}/data/vintrel-cli.h2m"
    COMMENT "Writing the manual page of vintrel-cli from its --help and its subcommands' definitions")
  list(APPEND made "${vintrel_man_cli}.gz")
else()
  message(WARNING "help2man not found (scripts/install-deps.sh installs it): no manual pages")
endif()

set(vintrel_completion "${VINTREL_GENERATED_DIR}/vintrel-cli.bash")
add_custom_command(OUTPUT "${vintrel_completion}"
  COMMAND vintrel-cli completion bash > "${vintrel_completion}"
  DEPENDS vintrel-cli
  COMMENT "Writing the bash completion of vintrel-cli from its subcommands")
list(APPEND made "${vintrel_completion}")

if(VINTREL_RSVG_CONVERT)
  foreach(size ${VINTREL_ICON_SIZES})
    set(png "${VINTREL_GENERATED_DIR}/icons/${size}x${size}/vintrel.png")
    add_custom_command(OUTPUT "${png}"
      COMMAND ${CMAKE_COMMAND} -E make_directory "${VINTREL_GENERATED_DIR}/icons/${size}x${size}"
      COMMAND "${VINTREL_RSVG_CONVERT}" -w ${size} -h ${size} -o "${png}" "${CMAKE_SOURCE_DIR}/data/vintrel.svg"
      DEPENDS "${CMAKE_SOURCE_DIR}/data/vintrel.svg")
    list(APPEND made "${png}")
  endforeach()
else()
  message(WARNING "rsvg-convert not found (scripts/install-deps.sh installs it): the icon only as SVG")
endif()

if(VINTREL_GUI AND VINTREL_HELP2MAN)
  set(vintrel_man_gui "${VINTREL_GENERATED_DIR}/vintrel.1")
  add_custom_command(OUTPUT "${vintrel_man_gui}.gz"
    COMMAND "${VINTREL_HELP2MAN}" --no-info --no-discard-stderr
            --name "desktop tool for the occupancy-grid maps of mobile robots"
            --include "${CMAKE_SOURCE_DIR}/data/vintrel.h2m"
            --output "${vintrel_man_gui}" $<TARGET_FILE:vintrel>
    COMMAND gzip -9nf "${vintrel_man_gui}"
    DEPENDS vintrel "${CMAKE_SOURCE_DIR}/data/vintrel.h2m"
    COMMENT "Writing the manual page of vintrel from its --help")
  list(APPEND made "${vintrel_man_gui}.gz")
endif()

if(VINTREL_ONLY_FOLDERS)
  add_custom_target(vintrel_install_files DEPENDS ${made})
else()
  add_custom_target(vintrel_install_files ALL DEPENDS ${made})
endif()

# --- What is installed --------------------------------------------------------------------------
install(TARGETS vintrel-cli RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
if(VINTREL_GUI)
  install(TARGETS vintrel RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
  install(FILES data/vintrel.desktop DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
  install(FILES data/vintrel.svg DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps")
  if(VINTREL_RSVG_CONVERT)
    foreach(size ${VINTREL_ICON_SIZES})
      install(FILES "${VINTREL_GENERATED_DIR}/icons/${size}x${size}/vintrel.png"
              DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps")
    endforeach()
  endif()
  install(FILES data/vintrel-mime.xml DESTINATION "${CMAKE_INSTALL_DATADIR}/mime/packages" RENAME vintrel.xml)
  if(VINTREL_HELP2MAN)
    install(FILES "${vintrel_man_gui}.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
  endif()
endif()
if(VINTREL_HELP2MAN)
  install(FILES "${vintrel_man_cli}.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
endif()
install(FILES "${vintrel_completion}" DESTINATION "${CMAKE_INSTALL_DATADIR}/bash-completion/completions"
        RENAME vintrel-cli)
install(FILES README.md LICENSE DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/vintrel")
install(FILES examples/willow.map DESTINATION "${CMAKE_INSTALL_DATADIR}/vintrel/maps")

# --- The Debian package: cpack -G DEB in the build folder ---------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vintrel)
set(CPACK_PACKAGE_VENDOR "The Vintrel developers")
set(CPACK_PACKAGE_CONTACT "The Vintrel developers <vintrel@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop and batch tool for the occupancy-grid maps of mobile robots")
set(CPACK_PACKAGE_DESCRIPTION
    "Vintrel views and edits the occupancy-grid maps of mobile robots (compact .map files and ROS\nmap_server maps), compares and averages maps, plans paths that keep a distance from obstacles,\ncomputes the Voronoi graph of the free space and replays recorded robot runs. vintrel-cli runs\nthe same operations in batch.")
set(CPACK_RESOURCE_FILE_LICENSE "${CMAKE_SOURCE_DIR}/LICENSE")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The shared libraries both programs link decide the dependencies (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)

# --- Tests: the package installs and works, and the completion completes -----------------------
if(NOT VINTREL_ONLY_FOLDERS OR "install" IN_LIST VINTREL_ONLY_FOLDERS)
  add_test(NAME install_completion
           COMMAND bash "${CMAKE_SOURCE_DIR}/tests/install/completion_test.sh" "${vintrel_completion}"
                   $<TARGET_FILE:vintrel-cli>)
  set_tests_properties(install_completion PROPERTIES LABELS install)
  # A package is made from a normal build; the sanitizer builds only check the completion.
  if(NOT VINTREL_SANITIZE AND VINTREL_HELP2MAN)
    add_test(NAME install_package
             COMMAND bash "${CMAKE_SOURCE_DIR}/tests/install/package_test.sh" "${CMAKE_BINARY_DIR}"
                     "${PROJECT_VERSION}" "${CMAKE_SOURCE_DIR}")
    set_tests_properties(install_package PROPERTIES LABELS install TIMEOUT 600)
  endif()
endif()
