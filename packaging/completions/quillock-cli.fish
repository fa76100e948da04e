# fish completion for quillock-cli

set -l commands encrypt decrypt keygen shred clean info algorithms selftest help
set -l algorithms aead age blowfish twofish cast256 ice mars misty1 rc2 rc4 rc6 rijndael aes tea serpent 3des
set -l no_command "not __fish_seen_subcommand_from $commands"

complete -c quillock-cli -f
complete -c quillock-cli -n $no_command -a encrypt -d 'Encrypt files with a password'
complete -c quillock-cli -n $no_command -a decrypt -d 'Decrypt containers'
complete -c quillock-cli -n $no_command -a keygen -d 'Make an age identity file, or print its public key'
complete -c quillock-cli -n $no_command -a shred -d 'Overwrite, rename and delete files'
complete -c quillock-cli -n $no_command -a clean -d 'Remove staging files interrupted jobs left'
complete -c quillock-cli -n $no_command -a info -d 'Tell whether files are containers'
complete -c quillock-cli -n $no_command -a algorithms -d 'Print the table of algorithms'
complete -c quillock-cli -n $no_command -a selftest -d 'Check the ciphers against known answers'
complete -c quillock-cli -n $no_command -a help -d 'Print the usage summary'
complete -c quillock-cli -n $no_command -l help -s h -d 'Print the usage summary'
complete -c quillock-cli -n $no_command -l version -d "Print the program's version"

complete -c quillock-cli -n '__fish_seen_subcommand_from encrypt decrypt keygen shred clean info' -F

set -l encrypt '__fish_seen_subcommand_from encrypt'
set -l jobs '__fish_seen_subcommand_from encrypt decrypt'
set -l wipes '__fish_seen_subcommand_from encrypt decrypt shred'
set -l shred '__fish_seen_subcommand_from shred'
set -l readers '__fish_seen_subcommand_from decrypt info'
complete -c quillock-cli -n $encrypt -s a -l algorithm -x -a "$algorithms" -d 'Algorithm, by index or name'
complete -c quillock-cli -n $encrypt -l kdf -x -a 'interactive moderate sensitive' -d 'Key derivation strength (aead)'
complete -c quillock-cli -n $encrypt -l keep-date -d "Give the result the source's modification time"
complete -c quillock-cli -n $encrypt -l hidden -d 'Mark the result hidden'
complete -c quillock-cli -n $jobs -s s -l source -x -a 'leave delete shred' -d 'What becomes of each source'
complete -c quillock-cli -n $jobs -l password-file -r -F -d "Read the password from the file's first line"
complete -c quillock-cli -n $jobs -l overwrite -d 'Replace a file that has the result name'
complete -c quillock-cli -n $wipes -s r -l recursive -d 'Include the files inside folders'
complete -c quillock-cli -n '__fish_seen_subcommand_from clean' -s r -l recursive -d 'Look in the folders below too'
complete -c quillock-cli -n $wipes -l force -d 'Process sources with more than one hard link'
complete -c quillock-cli -n $wipes -s q -l quiet -d 'Show no progress line'
complete -c quillock-cli -n $shred -s y -l yes -d 'Shred without asking'
complete -c quillock-cli -n $readers -l max-kdf-memory -x -d 'Most memory a header may ask for, in MiB (8-4096)'
complete -c quillock-cli -n $readers -l max-kdf-passes -x -d 'Most passes a header may ask for (1-64)'
set -l decrypt '__fish_seen_subcommand_from decrypt'
set -l keygen '__fish_seen_subcommand_from keygen'
complete -c quillock-cli -n $encrypt -l recipient -x -d 'Encrypt to this age public key (age1...)'
complete -c quillock-cli -n $encrypt -s R -l recipients-file -r -F -d 'Encrypt to the age recipients in this file'
complete -c quillock-cli -n $encrypt -l armor -d 'Write the age file as text'
complete -c quillock-cli -n $decrypt -s i -l identity -r -F -d 'Decrypt age files with this identity file'
complete -c quillock-cli -n "$jobs; or $keygen" -s o -l output -r -F -d 'Write the single input to this path (- for standard output)'
complete -c quillock-cli -n $keygen -s y -d 'Print the public key of an identity file'
