# What the tests on the real window need: Xvfb, openbox, xdotool, xprop, xwininfo, xmessage and python3, and the
# program and the local server to start. zarvek_real_window_ready(<var> <what>) sets <var> to TRUE when all are there, else says
# that <what> is skipped.
function(zarvek_real_window_ready var what)
  find_program(ZARVEK_XVFB Xvfb)
  find_program(ZARVEK_OPENBOX openbox)
  find_program(ZARVEK_XDOTOOL xdotool)
  find_program(ZARVEK_XPROP xprop)
  find_program(ZARVEK_XWININFO xwininfo)
  find_program(ZARVEK_XMESSAGE xmessage)  # another window to take the focus
  find_package(Python3 COMPONENTS Interpreter)
  if(NOT (ZARVEK_XVFB AND ZARVEK_OPENBOX AND ZARVEK_XDOTOOL AND ZARVEK_XPROP AND ZARVEK_XWININFO
           AND ZARVEK_XMESSAGE AND Python3_Interpreter_FOUND)
     OR NOT TARGET app OR NOT TARGET zarvek-server)
    message(STATUS "${what} skipped: Xvfb, openbox, xdotool, xprop, xwininfo, xmessage or python3 missing")
    set(${var} FALSE PARENT_SCOPE)
  else()
    set(${var} TRUE PARENT_SCOPE)
  endif()
  set(Python3_EXECUTABLE ${Python3_EXECUTABLE} PARENT_SCOPE)
endfunction()
