# The shipped database files are built from their SQL sources under data/ with isql-fb, the
# Firebird engine running inside isql itself: no server, no network. The files land in the
# program folder and are rebuilt only when a source script (or this file) changes.
#
# Included from the top-level CMakeLists.txt it defines qs_add_database() and the target
# ProgramDatabases. Run as a script it builds one database file; the tests build theirs
# the same way:
#   cmake -DQS_DB_OUTPUT=<file> -DQS_DB_SCRIPTS=<a.sql|b.sql> -DQS_DB_WORK=<folder>
#         [-DQS_DB_READ_ONLY=ON] -P cmake/QsDatabases.cmake
# The database is created with dialect 3, page size 8192 and UTF8 as its default character
# set; the scripts hold the tables and rows, not CREATE DATABASE. A read-only database is
# never written to, not even by opening it, which is what the shipped libraries are.

if(CMAKE_SCRIPT_MODE_FILE)
  foreach(var QS_DB_OUTPUT QS_DB_SCRIPTS QS_DB_WORK)
    if("${${var}}" STREQUAL "")
      message(FATAL_ERROR "QsDatabases: ${var} is not set")
    endif()
  endforeach()

  find_program(QS_ISQL NAMES isql-fb isql-fb3 PATHS /usr/lib/firebird/3.0/bin /opt/firebird/bin NO_CACHE)
  find_program(QS_GFIX NAMES gfix gfix-fb PATHS /usr/lib/firebird/3.0/bin /opt/firebird/bin NO_CACHE)
  if(NOT QS_ISQL OR NOT QS_GFIX)
    message(FATAL_ERROR "QsDatabases: isql-fb and gfix are needed (Debian package firebird3.0-utils)")
  endif()

  # The installed engine: the folder that holds plugins/libEngine12.so.
  file(GLOB candidates LIST_DIRECTORIES true /usr/lib/*/firebird/3.0)
  list(APPEND candidates /usr/lib/firebird/3.0 /usr/lib64/firebird/3.0 /opt/firebird)
  set(engine_root "")
  foreach(candidate IN LISTS candidates)
    if(EXISTS "${candidate}/plugins/libEngine12.so")
      set(engine_root "${candidate}")
      break()
    endif()
  endforeach()
  if(NOT engine_root)
    message(FATAL_ERROR "QsDatabases: no embedded Firebird engine (Debian package firebird3.0-server-core)")
  endif()

  # One work folder per database, so that builds running side by side share nothing: the
  # engine configuration (only the embedded provider), its lock files and the file under
  # construction, which takes the place of the output only when it is complete.
  string(MD5 tag "${QS_DB_OUTPUT}")
  set(work "${QS_DB_WORK}/db-${tag}")
  file(MAKE_DIRECTORY "${work}/root" "${work}/lock")
  file(WRITE "${work}/root/firebird.conf"
    "Providers = Engine12\nServerMode = Super\nUdfAccess = None\nExternalFileAccess = None\n")
  foreach(entry plugins intl firebird.msg)
    if(NOT EXISTS "${work}/root/${entry}")
      file(CREATE_LINK "${engine_root}/${entry}" "${work}/root/${entry}" SYMBOLIC)
    endif()
  endforeach()
  set(ENV{FIREBIRD} "${work}/root")
  set(ENV{FIREBIRD_LOCK} "${work}/lock")

  set(building "${work}/building.fdb")
  set(driver "${work}/build.sql")
  file(REMOVE "${building}")
  string(REPLACE "'" "''" quoted "${building}")
  file(WRITE "${driver}"
    "SET SQL DIALECT 3;\n"
    "CREATE DATABASE '${quoted}' USER 'SYSDBA' PAGE_SIZE 8192 DEFAULT CHARACTER SET UTF8;\n")
  string(REPLACE "|" ";" scripts "${QS_DB_SCRIPTS}")
  foreach(script IN LISTS scripts)
    if(NOT EXISTS "${script}")
      message(FATAL_ERROR "QsDatabases: missing script ${script}")
    endif()
    file(READ "${script}" content)
    file(APPEND "${driver}" "${content}\n")
  endforeach()
  file(APPEND "${driver}" "COMMIT;\n")

  execute_process(COMMAND "${QS_ISQL}" -q -b -m -ch UTF8 -i "${driver}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR out MATCHES "Statement failed|SQLSTATE" OR err MATCHES "Statement failed|SQLSTATE")
    file(REMOVE "${building}")
    message(FATAL_ERROR "QsDatabases: building ${QS_DB_OUTPUT} failed:\n${out}${err}")
  endif()
  if(QS_DB_READ_ONLY)
    execute_process(COMMAND "${QS_GFIX}" -mode read_only -user SYSDBA "${building}"
      RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
      file(REMOVE "${building}")
      message(FATAL_ERROR "QsDatabases: making ${QS_DB_OUTPUT} read-only failed:\n${out}${err}")
    endif()
  endif()

  get_filename_component(folder "${QS_DB_OUTPUT}" DIRECTORY)
  file(MAKE_DIRECTORY "${folder}")
  file(RENAME "${building}" "${QS_DB_OUTPUT}" RESULT moved)
  if(NOT moved EQUAL 0)
    # Another file system: copy beside the target first, then rename there.
    file(COPY_FILE "${building}" "${QS_DB_OUTPUT}~" RESULT copied)
    file(REMOVE "${building}")
    if(NOT copied EQUAL 0)
      message(FATAL_ERROR "QsDatabases: cannot write ${QS_DB_OUTPUT}: ${copied}")
    endif()
    file(RENAME "${QS_DB_OUTPUT}~" "${QS_DB_OUTPUT}")
  endif()
  return()
endif()

set(QS_DATABASES_SCRIPT ${CMAKE_CURRENT_LIST_FILE})

# qs_add_database(<output file> SCRIPTS <sql files...> [READ_ONLY])
function(qs_add_database output)
  cmake_parse_arguments(ARG "READ_ONLY" "" "SCRIPTS" ${ARGN})
  list(JOIN ARG_SCRIPTS "|" joined)
  get_filename_component(name "${output}" NAME)
  add_custom_command(OUTPUT "${output}"
    COMMAND ${CMAKE_COMMAND} "-DQS_DB_OUTPUT=${output}" "-DQS_DB_SCRIPTS=${joined}"
            "-DQS_DB_WORK=${CMAKE_BINARY_DIR}/firebird" "-DQS_DB_READ_ONLY=${ARG_READ_ONLY}"
            -P "${QS_DATABASES_SCRIPT}"
    DEPENDS ${ARG_SCRIPTS} "${QS_DATABASES_SCRIPT}"
    COMMENT "Building database ${name}"
    VERBATIM)
  set_property(GLOBAL APPEND PROPERTY QS_DATABASE_FILES "${output}")
endfunction()

set(QS_LIBRARY_SOURCES ${CMAKE_SOURCE_DIR}/data/清单定额库/源)
set(QS_SYSTEM_SOURCES ${CMAKE_SOURCE_DIR}/data/系统数据/源)

# The quota and list library edition, beside its marker file 清单定额数据库.ini (shipped in data/).
qs_add_database("${QS_PROGRAM_DIR}/清单定额库/13清单定额库/清单定额数据库.FDB" READ_ONLY
  SCRIPTS ${QS_LIBRARY_SOURCES}/LibrarySchema.sql ${QS_LIBRARY_SOURCES}/13清单定额库.sql
          ${QS_LIBRARY_SOURCES}/13清单定额库-补充.sql)
# The common formulas and the Excel report templates, in the system-data folder.
qs_add_database("${QS_PROGRAM_DIR}/系统数据/Formula.FDB" READ_ONLY
  SCRIPTS ${QS_SYSTEM_SOURCES}/Formula.sql)
# The Excel templates' rows are made from the workbooks in 源/Excel模板/.
file(GLOB QS_EXCEL_TEMPLATES CONFIGURE_DEPENDS "${QS_SYSTEM_SOURCES}/Excel模板/*.xlsx")
set(QS_EXCEL_TEMPLATE_ROWS "${CMAKE_BINARY_DIR}/firebird/ReportFormsExcelData-rows.sql")
add_custom_command(OUTPUT "${QS_EXCEL_TEMPLATE_ROWS}"
  COMMAND ${CMAKE_COMMAND} "-DQS_TEMPLATE_FOLDER=${QS_SYSTEM_SOURCES}/Excel模板" "-DQS_TEMPLATE_SQL=${QS_EXCEL_TEMPLATE_ROWS}"
          -P "${CMAKE_SOURCE_DIR}/cmake/QsExcelTemplateRows.cmake"
  DEPENDS ${QS_EXCEL_TEMPLATES} "${CMAKE_SOURCE_DIR}/cmake/QsExcelTemplateRows.cmake"
  COMMENT "Collecting the Excel report templates"
  VERBATIM)
qs_add_database("${QS_PROGRAM_DIR}/系统数据/ReportFormsExcelData.FDB" READ_ONLY
  SCRIPTS ${QS_SYSTEM_SOURCES}/ReportFormsExcelData.sql "${QS_EXCEL_TEMPLATE_ROWS}")

get_property(qs_database_files GLOBAL PROPERTY QS_DATABASE_FILES)
add_custom_target(ProgramDatabases ALL DEPENDS ${qs_database_files})
if(TARGET ProgramData)
  add_dependencies(ProgramDatabases ProgramData)
endif()
foreach(program Tabulon2009)
  if(TARGET ${program})
    add_dependencies(${program} ProgramDatabases)
  endif()
endforeach()
