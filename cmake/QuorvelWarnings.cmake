# Warnings every target of ours is built with; CI turns them into errors.
add_library(quorvel_warnings INTERFACE)
target_compile_options(quorvel_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wnon-virtual-dtor -Wcast-qual
  -Wno-missing-field-initializers
  # GCC 12 reports false positives inside nlohmann::json's inlined iterators.
  $<$<CXX_COMPILER_ID:GNU>:-Wno-maybe-uninitialized>
  $<$<BOOL:${QUORVEL_WERROR}>:-Werror>)
