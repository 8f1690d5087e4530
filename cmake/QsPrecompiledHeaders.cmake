# Precompiled headers: the Qt, standard library and GoogleTest headers that nearly every
# source includes are parsed once per build instead of once per source. Four headers serve
# the whole tree, by what a target can see: Qt Core only, Qt Widgets, and each of those with
# GoogleTest for the test programs. Every target of the tree uses the one of its kind
# (REUSE_FROM), so the compile options agree by construction: the same global options, the
# same language standard, the same Qt interface options.
#
# Our own headers stay out: one changed header would otherwise rebuild every source.
#
# Included at the end of the top-level CMakeLists.txt, once every target is declared.

set(QS_PCH_CORE_HEADERS
  <algorithm> <array> <cmath> <cstdint> <cstring> <functional> <limits> <map> <memory>
  <optional> <set> <string> <utility> <vector>
  <QBuffer> <QByteArray> <QCoreApplication> <QDateTime> <QDir> <QElapsedTimer> <QFile>
  <QFileInfo> <QHash> <QList> <QMap> <QObject> <QPointer> <QProcess> <QRegularExpression>
  <QSet> <QStandardPaths> <QString> <QStringList> <QStringView> <QTemporaryDir> <QTimer>
  <QUrl> <QVariant> <QXmlStreamReader>)
set(QS_PCH_WIDGETS_HEADERS
  <QAction> <QApplication> <QCheckBox> <QClipboard> <QComboBox> <QDialog> <QDockWidget>
  <QFileDialog> <QGridLayout> <QGroupBox> <QGuiApplication> <QHBoxLayout> <QHeaderView>
  <QKeyEvent> <QLabel> <QLineEdit> <QListWidget> <QMenu> <QPainter> <QPlainTextEdit>
  <QPushButton> <QRadioButton> <QScreen> <QSplitter> <QTabBar> <QTabWidget> <QToolBar>
  <QToolButton> <QTreeWidget> <QVBoxLayout> <QWidget>)
set(QS_PCH_TEST_HEADERS <gtest/gtest.h> <gmock/gmock.h>)

# The targets declared in a folder and below it.
function(_qs_pch_targets dir out)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _qs_pch_targets("${sub}" more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Everything a target links, directly or through the targets it links.
function(_qs_pch_link_closure target out)
  set(seen "")
  set(queue ${target})
  while(queue)
    list(POP_FRONT queue item)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
    if(item MATCHES "^\\$<" OR item IN_LIST seen)
      continue()
    endif()
    list(APPEND seen "${item}")
    if(TARGET "${item}")
      get_target_property(imported "${item}" IMPORTED)
      if(NOT imported)
        get_target_property(direct "${item}" LINK_LIBRARIES)
        get_target_property(interface "${item}" INTERFACE_LINK_LIBRARIES)
        foreach(list IN ITEMS direct interface)
          if(${list})
            list(APPEND queue ${${list}})
          endif()
        endforeach()
      endif()
    endif()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# One empty library per kind compiles the header; the others reuse what it made.
function(_qs_pch_producer name)
  set(source "${CMAKE_BINARY_DIR}/pch/${name}.cpp")
  if(NOT EXISTS "${source}")
    file(WRITE "${source}" "// The precompiled header's own translation unit.\n")
  endif()
  add_library(${name} STATIC EXCLUDE_FROM_ALL "${source}")
  set_target_properties(${name} PROPERTIES AUTOMOC OFF)
  target_link_libraries(${name} PRIVATE ${ARGN})
  set(headers ${QS_PCH_CORE_HEADERS})
  if(Qt6::Widgets IN_LIST ARGN)
    list(APPEND headers ${QS_PCH_WIDGETS_HEADERS})
  endif()
  if(GTest::gtest IN_LIST ARGN)
    list(APPEND headers ${QS_PCH_TEST_HEADERS})
  endif()
  list(TRANSFORM headers PREPEND "$<$<COMPILE_LANGUAGE:CXX>:")
  list(TRANSFORM headers APPEND ">")
  target_precompile_headers(${name} PRIVATE ${headers})
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    # No time stamps of the headers in the compiled header: a compiler cache can hand the
    # same file out again.
    set_source_files_properties("${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${name}.dir/cmake_pch.hxx.cxx"
      PROPERTIES COMPILE_OPTIONS "-Xclang;-fno-pch-timestamp")
  endif()
endfunction()

function(qs_precompile_headers)
  _qs_pch_producer(QsPchCore Qt6::Core)
  _qs_pch_producer(QsPchWidgets Qt6::Core Qt6::Gui Qt6::Widgets)
  if(QS_BUILD_TESTS)
    find_package(GTest REQUIRED)
    _qs_pch_producer(QsPchTestCore Qt6::Core GTest::gtest GTest::gmock)
    _qs_pch_producer(QsPchTestWidgets Qt6::Core Qt6::Gui Qt6::Widgets GTest::gtest GTest::gmock)
  endif()

  _qs_pch_targets("${CMAKE_SOURCE_DIR}" targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|EXECUTABLE)$" OR target MATCHES "^QsPch")
      continue()
    endif()
    _qs_pch_link_closure(${target} links)
    if(NOT Qt6::Core IN_LIST links)
      continue()
    endif()
    set(kind Core)
    if(Qt6::Widgets IN_LIST links)
      set(kind Widgets)
    endif()
    if(GTest::gtest IN_LIST links)
      set(kind Test${kind})
    endif()
    target_precompile_headers(${target} REUSE_FROM QsPch${kind})
    # A source with options of its own (another instruction set) cannot use the header
    # compiled without them.
    get_target_property(sources ${target} SOURCES)
    get_target_property(folder ${target} SOURCE_DIR)
    foreach(source IN LISTS sources)
      if(source MATCHES "^\\$<")
        continue()
      endif()
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${folder}")
      get_source_file_property(options "${source}" TARGET_DIRECTORY ${target} COMPILE_OPTIONS)
      if(options)
        set_source_files_properties("${source}" TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
      endif()
    endforeach()
  endforeach()
endfunction()
