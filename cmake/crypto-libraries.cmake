# libsodium and OpenSSL's libcrypto, as the two sealed formats (src/aead,
# src/age) link them: found once, and linked privately by each layer.
#
# Windows builds link both libraries statically (the cross build makes them
# so; a DLL build of them works as well). libsodium's headers declare its
# functions as DLL imports unless told otherwise, and a static libcrypto
# brings its Windows dependencies: sockets, the certificate store, the
# system's random source and event log (advapi32), and a message box.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
find_package(OpenSSL 3 REQUIRED COMPONENTS Crypto)

function(quillock_is_static_library result library)
  if(library MATCHES "\\.a$" AND NOT library MATCHES "\\.dll\\.a$")
    set(${result} TRUE PARENT_SCOPE)
  else()
    set(${result} FALSE PARENT_SCOPE)
  endif()
endfunction()

function(quillock_link_crypto_libraries target)
  target_link_libraries(${target} PRIVATE PkgConfig::SODIUM OpenSSL::Crypto)
  if(WIN32)
    set(sodium_libraries ${SODIUM_LINK_LIBRARIES})
    list(FILTER sodium_libraries INCLUDE REGEX "sodium")
    quillock_is_static_library(sodium_static "${sodium_libraries}")
    if(sodium_static)
      target_compile_definitions(${target} PRIVATE SODIUM_STATIC)
    endif()
    quillock_is_static_library(crypto_static "${OPENSSL_CRYPTO_LIBRARY}")
    if(crypto_static)
      target_link_libraries(${target} PRIVATE ws2_32 crypt32 advapi32 user32)
    endif()
  endif()
endfunction()
