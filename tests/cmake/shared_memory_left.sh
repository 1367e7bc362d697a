#!/usr/bin/env bash
# Fails when the test processes of the run left shared memory or semaphores in /dev/shm, or
# anything in their runtime folders (endpoints, the PC tools' turns, instance marks).
#   shared_memory_left.sh <the run's list of test processes> [folder, default /dev/shm]
# Each test process notes in the list what it finds in its own runtime folder as it ends
# ("<id> left <ns> <path within the folder>"), before its folder goes.
# Every name a test process gives (and gives the programs it starts) begins with "sim", a word
# and the process's id, then a dot ("simtest4711.", "simguard4711.9."); semaphores carry "sem."
# in front. Ids come round again quickly (other runs and other programs use the same ids), so
# a name counts as this run's only when its id is of a test process of the run and the name
# was made while that process ran: the list holds each process's id with its start and its
# end ("<id> start|end <ns since the epoch>"). A process without an end ran up to now.
set -u
list=$1
shm=${2:-/dev/shm}
if [ ! -f "$list" ]; then
  echo "no test process of this run noted itself; nothing to check"
  exit 0
fi
now=$(date +%s%N)
declare -A start end
runtime=()
while read -r id what ns detail; do
  case "$what" in
    start) start[$id]=$ns ;;
    end) end[$id]=$ns ;;
    left) runtime+=("$detail (test process $id)") ;;
  esac
done <"$list"
# The names made within a process's run (the programs it started end with it; a second of
# slack for their last steps).
slack=1000000000
left=()
for path in "$shm"/*; do
  name=${path##*/}
  [[ $name =~ ^(sem\.)?sim[a-z]+([0-9]+)\. ]] || continue
  id=${BASH_REMATCH[2]}
  [ -n "${start[$id]:-}" ] || continue
  made=$(stat -c %.9Z "$path" 2>/dev/null | tr -d .) || continue
  [ -n "$made" ] || continue
  last=${end[$id]:-$now}
  if ((made >= start[$id] && made <= last + slack)); then left+=("$name"); fi
done
status=0
if ((${#left[@]} > 0)); then
  echo "the test run left ${#left[@]} names in $shm:"
  printf '  %s\n' "${left[@]}"
  status=1
fi
if ((${#runtime[@]} > 0)); then
  echo "the test run left ${#runtime[@]} names in its runtime folders:"
  printf '  %s\n' "${runtime[@]}"
  status=1
fi
((status == 0)) && echo "${#start[@]} test processes, nothing of theirs left in $shm or their runtime folders"
exit $status
