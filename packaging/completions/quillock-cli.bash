# bash completion for quillock-cli                         -*- shell-script -*-

# Names the -a option accepts; the test of the package checks that every name
# the program documents is here.
_quillock_cli_algorithms="aead age blowfish twofish cast256 ice mars misty1 rc2 rc4 rc6 rijndael aes tea serpent 3des"

# The options each command accepts.
_quillock_cli_options()
{
    case $1 in
        encrypt) echo "-a --algorithm --kdf --recipient -R --recipients-file --armor -s --source
                       --keep-date --hidden -r --recursive --password-file -o --output --overwrite
                       --force -q --quiet --help" ;;
        decrypt) echo "-i --identity -s --source -r --recursive --password-file --max-kdf-memory
                       --max-kdf-passes -o --output --overwrite --force -q --quiet --help" ;;
        keygen) echo "-o --output -y --help" ;;
        shred) echo "-r --recursive -y --yes --force -q --quiet --help" ;;
        clean) echo "-r --recursive --help" ;;
        info) echo "--max-kdf-memory --max-kdf-passes --help" ;;
    esac
}

_quillock_cli_words()
{
    mapfile -t COMPREPLY < <(compgen -W "$1" -- "$2")
}

_quillock_cli_paths()
{
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -f -- "$1")
}

_quillock_cli()
{
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=${COMP_WORDS[COMP_CWORD - 1]}
    local command=${COMP_WORDS[1]}
    COMPREPLY=()

    if ((COMP_CWORD == 1)); then
        _quillock_cli_words "encrypt decrypt keygen shred clean info algorithms selftest help --help --version" "$cur"
        return
    fi

    local i
    for ((i = 2; i < COMP_CWORD; i++)); do
        if [[ ${COMP_WORDS[i]} == -- ]]; then
            _quillock_cli_paths "$cur"
            return
        fi
    done

    # "--option=value" arrives as three words: the option, "=" and the value.
    local option=$prev
    if [[ $cur == = ]]; then
        cur=
    elif [[ $prev == = ]] && ((COMP_CWORD >= 3)); then
        option=${COMP_WORDS[COMP_CWORD - 2]}
    fi
    case $option in
        -a | --algorithm) _quillock_cli_words "$_quillock_cli_algorithms" "$cur"; return ;;
        -s | --source) _quillock_cli_words "leave delete shred" "$cur"; return ;;
        --kdf) _quillock_cli_words "interactive moderate sensitive" "$cur"; return ;;
        --password-file | -R | --recipients-file | -i | --identity | -o | --output) _quillock_cli_paths "$cur"; return ;;
        --recipient) return ;;  # a public key, age1...
        --max-kdf-memory | --max-kdf-passes) return ;;  # a number of the user's choosing
    esac

    local options
    options=$(_quillock_cli_options "$command")
    [[ -n $options ]] || return
    if [[ $cur == -* ]]; then
        _quillock_cli_words "$options" "$cur"
    else
        _quillock_cli_paths "$cur"
    fi
}
complete -F _quillock_cli quillock-cli
