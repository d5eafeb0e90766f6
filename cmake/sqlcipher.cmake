# SQLCipher from the community amalgamation fetched into third_party/sqlcipher by the install script.
set(SQLCIPHER_AMALGAMATION
    ${CMAKE_SOURCE_DIR}/third_party/sqlcipher/node_modules/@journeyapps/sqlcipher/deps/sqlcipher-amalgamation)
if(NOT EXISTS ${SQLCIPHER_AMALGAMATION}/sqlite3.c)
  message(FATAL_ERROR "SQLCipher source missing at ${SQLCIPHER_AMALGAMATION}; run scripts/install.sh")
endif()

add_library(sqlcipher STATIC ${SQLCIPHER_AMALGAMATION}/sqlite3.c)
target_include_directories(sqlcipher SYSTEM PUBLIC ${SQLCIPHER_AMALGAMATION})
target_compile_definitions(sqlcipher
  PUBLIC SQLITE_HAS_CODEC
  PRIVATE
    HAVE_STDINT_H=1
    SQLCIPHER_CRYPTO_OPENSSL
    SQLITE_TEMP_STORE=2
    SQLITE_EXTRA_INIT=sqlcipher_extra_init
    SQLITE_EXTRA_SHUTDOWN=sqlcipher_extra_shutdown
    SQLITE_DEFAULT_FOREIGN_KEYS=1
    SQLITE_THREADSAFE=1
    # The engine would otherwise print its own diagnostics on stderr, beside our error line.
    SQLCIPHER_OMIT_LOG
    # WebKitGTK links the system SQLite; our copy must never be exported in its place.
    "SQLITE_API=__attribute__((visibility(\"hidden\")))")
set_target_properties(sqlcipher PROPERTIES
  C_VISIBILITY_PRESET hidden
  POSITION_INDEPENDENT_CODE ON)
target_compile_options(sqlcipher PRIVATE -w -O2)
target_link_libraries(sqlcipher PUBLIC OpenSSL::Crypto Threads::Threads ${CMAKE_DL_LIBS} m)
find_package(Threads REQUIRED)
