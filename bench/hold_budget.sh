# Sourced by bench/budget.sh and bench/arm64_counts.sh (from the repository's root): one count held
# to its figure in bench/budget.txt.
# hold_budget TOOL NAME COUNT WIDTH: prints the row (NAME in a column WIDTH wide); returns 1 when
# NAME has no figure or COUNT is over it, saying so on standard error.
hold_budget() {
  local tool=$1 name=$2 count=$3 width=$4 budget
  budget=$(awk -v n="$name" '$1 == n { print $2 }' bench/budget.txt)
  if [ -z "$budget" ]; then
    echo "$tool: $name has no budget in bench/budget.txt" >&2
    return 1
  fi
  printf "%-${width}s %12d %12d\n" "$name" "$count" "$budget"
  if [ "$count" -gt "$budget" ]; then
    echo "$tool: $name: $count instructions per frame, over its budget of $budget (bench/budget.txt)" >&2
    return 1
  fi
}
