# The Windows installer (CPack with NSIS): the program and its plugins, Qt's
# libraries and QML modules, the data folder (application module and course
# files) and espeak-ng's data, which read-aloud uses where SAPI has no Chinese
# voice.  cmake --build <build> --target package
if(NOT WIN32)
  return()
endif()

set(QUORVEL_ESPEAK_NG_DATA "" CACHE PATH
    "espeak-ng-data folder to install beside the program (read-aloud where SAPI has no Chinese voice)")

install(TARGETS quorvel RUNTIME DESTINATION .)
foreach(plugin IN ITEMS quorvel_network_connectivity quorvel_secure_storage quorvel_tts_espeak quorvel_tts_sapi
                        quorvel_url_launcher quorvel_audio_player quorvel_room_janus quorvel_notifications)
  if(TARGET ${plugin})
    install(TARGETS ${plugin} RUNTIME DESTINATION . LIBRARY DESTINATION .)
  endif()
endforeach()
# data\app.so and data\assets\... exactly as the build lays them out in bin\data.
install(DIRECTORY ${QUORVEL_BIN_DIR}/data/ DESTINATION data)
if(QUORVEL_ESPEAK_NG_DATA)
  install(DIRECTORY ${QUORVEL_ESPEAK_NG_DATA}/ DESTINATION espeak-ng-data)
endif()

# Qt's libraries, plugins and the QML modules the application imports.
find_program(QUORVEL_WINDEPLOYQT windeployqt HINTS ${QT6_INSTALL_PREFIX}/bin)
if(QUORVEL_WINDEPLOYQT)
  install(CODE "
    execute_process(COMMAND \"${QUORVEL_WINDEPLOYQT}\" --release --no-translations --no-compiler-runtime
                            --qmldir \"${CMAKE_SOURCE_DIR}/app\" --dir \"\${CMAKE_INSTALL_PREFIX}\"
                            \"\${CMAKE_INSTALL_PREFIX}/quorvel.exe\" \"\${CMAKE_INSTALL_PREFIX}/data/app.so\"
                    COMMAND_ERROR_IS_FATAL ANY)")
endif()
# The compiler's runtime (MSVC or MinGW) beside the program.
set(CMAKE_INSTALL_SYSTEM_RUNTIME_DESTINATION .)
include(InstallRequiredSystemLibraries)

set(CPACK_GENERATOR NSIS)
set(CPACK_PACKAGE_NAME "Quorvel")
set(CPACK_PACKAGE_VENDOR "Quorvel")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "Quorvel")
set(CPACK_PACKAGE_FILE_NAME "quorvel-${QUORVEL_VERSION_TEXT}-win64")
set(CPACK_PACKAGE_EXECUTABLES "quorvel" "Quorvel")
set(CPACK_NSIS_PACKAGE_NAME "Quorvel")
set(CPACK_NSIS_DISPLAY_NAME "Quorvel ${QUORVEL_VERSION_TEXT}")
set(CPACK_NSIS_INSTALLED_ICON_NAME "quorvel.exe")
set(CPACK_NSIS_MUI_ICON "${CMAKE_SOURCE_DIR}/host/win32/quorvel.ico")
set(CPACK_NSIS_MUI_UNIICON "${CMAKE_SOURCE_DIR}/host/win32/quorvel.ico")
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
# Per-user data (the learner's records, the reminder's task) is not the
# installer's: uninstalling removes the program only. The weekly reminder's
# task is deleted when the learner switches the reminder off.
include(CPack)
