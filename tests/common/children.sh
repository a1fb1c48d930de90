# What a shell check starts ends with the check, however the check ends (its
# own exit, a signal, SIGKILL from ctest's timeout or a person), sourced from
# bash: a command started as
#   "${TIED[@]}" program arguments... &
# is killed by the kernel when this shell ends (setpriv's parent-death
# signal; setpriv runs the program in its place, so $! is the program's pid).
# Started straight from the check's shell, not from a subshell or a function,
# which would be its parent instead.
TIED=(setpriv --pdeathsig KILL --)
