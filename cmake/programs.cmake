# Every shipped program registers itself, so checks over all of them (exported symbols) see each one.
function(ostrel_program target)
  set_property(GLOBAL APPEND PROPERTY OSTREL_PROGRAMS ${target})
endfunction()
