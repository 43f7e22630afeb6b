# bash completion for dorvi-convert, dorvi-verify and dorvi-sample.
# Installed under both names in bash-completion's completions folder; it needs none of
# bash-completion's helpers, so it can also be sourced on its own.

# Puts the folders that start with $1 into COMPREPLY, shown and quoted as file names.
_dorvi_folders() {
  compopt -o filenames 2>/dev/null
  local IFS=$'\n'
  COMPREPLY=($(compgen -d -- "$1"))
}

# The value of --json: the files that start with $1, and "-" (standard output) for an
# empty word.
_dorvi_json_file() {
  compopt -o filenames 2>/dev/null
  local IFS=$'\n'
  COMPREPLY=($(compgen -f -- "$1"))
  [[ -z $1 ]] && COMPREPLY+=("-")
}

# Sets cur and opt: the word being completed and, when it is the value of an option
# (after a space or after "="), that option; opt is empty otherwise.
_dorvi_word() {
  cur=${COMP_WORDS[COMP_CWORD]}
  opt=
  local prev=
  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
  if [[ $cur == "=" ]]; then
    # "--json=" split at "=" by COMP_WORDBREAKS: the value is still empty.
    opt=$prev
    cur=
  elif [[ $prev == "=" ]] && ((COMP_CWORD > 1)); then
    opt=${COMP_WORDS[COMP_CWORD - 2]}
  elif [[ $cur == --*=* ]]; then
    opt=${cur%%=*}
    cur=${cur#*=}
  else
    opt=$prev
  fi
}

# Whether "--" stands before the word being completed: then every word is a path
# (dorvi-convert only; dorvi-sample has no "--").
_dorvi_after_options() {
  local i
  for ((i = 1; i < COMP_CWORD; i++)); do
    [[ ${COMP_WORDS[i]} == "--" ]] && return 0
  done
  return 1
}

_dorvi_convert() {
  local cur opt
  COMPREPLY=()
  _dorvi_word
  if _dorvi_after_options; then
    _dorvi_folders "$cur"
    return
  fi
  case $opt in
    --files-in-folder | --jobs | -j | --slurm-workers | --slurm-cores | --slurm-option)
      return ;;
    --json)
      _dorvi_json_file "$cur"
      return ;;
    --cache-dir)
      _dorvi_folders "$cur"
      return ;;
    --volume)
      # NAME=DIR: the folder after the "=" (a "=" that COMP_WORDBREAKS keeps in the
      # word leaves NAME= in front of it).
      if [[ $cur == *=* ]]; then
        local name=${cur%%=*}=
        _dorvi_folders "${cur#*=}"
        COMPREPLY=("${COMPREPLY[@]/#/$name}")
      fi
      return ;;
  esac
  # A volume folder after "--volume NAME=" split into three words.
  if [[ ${COMP_WORDS[COMP_CWORD - 1]} == "=" ]] && ((COMP_CWORD > 2)) &&
     [[ ${COMP_WORDS[COMP_CWORD - 3]} == "--volume" ]]; then
    _dorvi_folders "$cur"
    return
  fi
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "--files-in-folder --jobs --placeholder-pdf --ocr --no-ocr --rotate-pages --no-rotate-pages --no-cache --cache-dir --volume --assume-yes
      --overwrite --assume-no --verify --json --quiet --verbose --help --version --slurm-workers --slurm-cores
      --slurm-option --no-slurm -j -q -v -h --" -- "$cur"))
    return
  fi
  # SOURCE and DESTINATION.
  _dorvi_folders "$cur"
}

_dorvi_sample() {
  local cur opt
  COMPREPLY=()
  _dorvi_word
  case $opt in
    --pages | --seed | --documents | --volumes | --toc-depth | --reports | --links | \
      --attachments | --confidential | --renditions | --confidential-documents | \
      --duplicates | --files | --dossier-version | --volume-base | --missing-volume | \
      --moved-volume | --text-lines | --text-skew | --text-columns | --text-dpi)
      return ;;
    --text-turn)
      COMPREPLY=($(compgen -W "0 90 180 270" -- "$cur"))
      return ;;
    --text-language)
      COMPREPLY=($(compgen -W "eng fra deu" -- "$cur"))
      return ;;
    --text-format)
      COMPREPLY=($(compgen -W "g4 jpeg" -- "$cur"))
      return ;;
    --omit)
      COMPREPLY=($(compgen -W "dh_ver dh_vol dc_toc dc_pag dh_has dc_rep dc_lnk dc_ccf
        dh_asu dh_rps dh_pro dh_com da_chg" -- "$cur"))
      return ;;
  esac
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "--pages --seed --documents --volumes --toc-depth --reports
      --links --attachments --confidential --renditions --confidential-documents
      --duplicates --files --dossier-version --volume-base --tiny-pages --text-pages --text-lines
      --text-turn --text-skew --text-columns --text-language --text-dpi --text-format --omit --missing-volume
      --moved-volume --no-marker --bad-link --force --help --version -h" -- "$cur"))
    return
  fi
  # OUTDIR.
  _dorvi_folders "$cur"
}

_dorvi_verify() {
  local cur opt
  COMPREPLY=()
  _dorvi_word
  if ! _dorvi_after_options; then
    case $opt in
      --jobs | -j | --fingerprint)
        return ;;
      --json)
        _dorvi_json_file "$cur"
        return ;;
      --data)
        _dorvi_folders "$cur"
        return ;;
    esac
    if [[ $cur == -* ]]; then
      COMPREPLY=($(compgen -W "--registration --fingerprint --data --compare --jobs --json --quiet --help --version -j -q -h --" -- "$cur"))
      return
    fi
  fi
  # SUBMISSION: a version folder, or its dorvi.xml or index.html.
  _dorvi_folders "$cur"
  local IFS=$'\n' file
  for file in $(compgen -f -- "$cur"); do
    [[ -f $file && ( ${file##*/} == dorvi.xml || ${file##*/} == index.html ) ]] && COMPREPLY+=("$file")
  done
}

complete -F _dorvi_convert dorvi-convert
complete -F _dorvi_verify dorvi-verify
complete -F _dorvi_sample dorvi-sample
