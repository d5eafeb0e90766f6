# The settings file read by all three programs, made from a build option.
# The development default lives in config/, never in code; a deployment passes its own file.
set(OSTREL_SETTINGS_SOURCE ${CMAKE_SOURCE_DIR}/config/development.conf
    CACHE FILEPATH "Settings file (db_passphrase, admin_initial_password) installed beside the programs")
if(NOT EXISTS ${OSTREL_SETTINGS_SOURCE})
  message(FATAL_ERROR "Settings file ${OSTREL_SETTINGS_SOURCE} not found")
endif()
set(OSTREL_SETTINGS_FILE ${OSTREL_BIN_DIR}/ostrel.conf)
configure_file(${OSTREL_SETTINGS_SOURCE} ${OSTREL_SETTINGS_FILE} COPYONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE)
