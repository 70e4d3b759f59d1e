# bash completion for recman: its commands, each command's options, and the
# words of a key (--key OFFSET,LEN,WORD...+OFFSET,LEN,...). Installed where
# bash-completion loads it on first use of the name recman.
# Kept equal to recman's help texts by the test recman_completion.

_recman() {
  local cur prev words cword
  if declare -F _init_completion >/dev/null; then
    _init_completion -n =: || return
  else
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD-1]}
    words=("${COMP_WORDS[@]}")
    cword=$COMP_CWORD
  fi

  local commands="create link clone load dump get stat check recover backup restore copy upgrade status"
  if [ "$cword" -eq 1 ]; then
    COMPREPLY=($(compgen -W "$commands --help --version" -- "$cur"))
    return
  fi

  local command=${words[1]} options
  case $command in
    create) options="--layout --record --key --server --name" ;;
    link) options="--server --name" ;;
    load) options="--fields --escaped --raw --commit-every --reject --quiet" ;;
    dump | get) options="--key --fields --escaped --raw" ;;
    stat) options="--layout-only" ;;
    check) options="--verbose" ;;
    *) options="" ;;
  esac

  case $prev in
    --layout | --reject)
      _recman_files
      return
      ;;
    --key)
      # create's keys take words after each OFFSET,LEN; the other commands a number.
      if [ "$command" = create ]; then
        _recman_key_words
      fi
      return
      ;;
    --record | --commit-every | --name | --server | --fields)
      return
      ;;
  esac

  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$options --help" -- "$cur"))
    return
  fi
  [ "$command" = status ] && return
  _recman_files
}

# The words of a key segment, after its last ',' (a new word) when the
# segment already has its offset and length.
_recman_key_words() {
  local segment=${cur##*+}
  case $segment in
    *,*,*) ;;
    *) return ;;
  esac
  local head=${cur%,*} word=${cur##*,}
  local words="dup fixed desc bytes nocase int uint int-be uint-be packed zoned"
  COMPREPLY=($(compgen -P "$head," -W "$words" -- "$word"))
  compopt -o nospace 2>/dev/null
}

_recman_files() {
  if declare -F _filedir >/dev/null; then
    _filedir
  else
    COMPREPLY=($(compgen -f -- "$cur"))
  fi
}

complete -F _recman recman
