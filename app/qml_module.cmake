# quorvel_qml_module(Name [DEPENDS Name…] QML file…)
# The QML module Quorvel.<Name> of the calling folder: its pages and cards,
# compiled by qmlcachegen into a static library that the application module
# links (the resources and compiled units land in data/app.so). The C++ types
# of every layer are registered once, in the module `Quorvel`, which each QML
# module may import; another QML module only when it is listed in DEPENDS.
# The structure tests fail on a QML file that imports, or uses a type of, a
# module its own module does not declare.
function(quorvel_qml_module name)
  cmake_parse_arguments(PARSE_ARGV 1 M "" "" "DEPENDS;QML")
  string(TOLOWER ${name} lower)
  set(target quorvel_qml_${lower})
  set(deps Quorvel)
  foreach(d IN LISTS M_DEPENDS)
    list(APPEND deps Quorvel.${d})
  endforeach()
  qt_add_qml_module(${target}
    URI Quorvel.${name}
    VERSION 1.0
    STATIC
    NO_PLUGIN
    RESOURCE_PREFIX /
    OUTPUT_DIRECTORY ${QUORVEL_QML_DIR}/Quorvel/${name}
    IMPORT_PATH ${QUORVEL_QML_DIR}
    DEPENDENCIES ${deps}
    QML_FILES ${M_QML})
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_compile_definitions(${target} PRIVATE QT_NO_KEYWORDS)
  target_link_libraries(${target} PRIVATE Qt6::Qml Qt6::Quick)
  target_link_libraries(quorvel_app PRIVATE ${target})
  # qmlcachegen compiles against the types it can see: the C++ types' description
  # and the files of the modules this one imports must be in place first.
  add_dependencies(${target} quorvel_app_qmltyperegistration)
  foreach(d IN LISTS M_DEPENDS)
    string(TOLOWER ${d} dl)
    add_dependencies(${target} quorvel_qml_${dl}_tooling quorvel_qml_${dl}_qmltyperegistration)
  endforeach()
  # For the structure tests: the module, what it may import, and its files.
  set(files)
  foreach(f IN LISTS M_QML)
    list(APPEND files ${CMAKE_CURRENT_SOURCE_DIR}/${f})
  endforeach()
  list(JOIN deps "," dep_text)
  list(JOIN files "," file_text)
  set_property(GLOBAL APPEND PROPERTY QUORVEL_QML_MODULES "Quorvel.${name}|${dep_text}|${file_text}")
endfunction()
