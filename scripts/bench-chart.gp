# Draws the benchmark results kept in docs/ as two charts:
#   docs/bench-ciphers.png  ours against the best established library, per cipher
#   docs/bench-files.png    whole files: throughput and peak memory per tool
# Run from the repository's top folder: gnuplot scripts/bench-chart.gp
# (scripts/bench-chart.sh does that after checking the data is there).

set datafile separator "\t"
set terminal pngcairo size 1200,820 font "DejaVu Sans,11" noenhanced
set style data histograms
set style histogram clustered gap 1
set style fill solid 0.85 border -1
set boxwidth 0.9
set grid ytics
set key top right

# ---- ciphers in memory -------------------------------------------------------
set output "docs/bench-ciphers.png"
set title "Cipher throughput in memory: 8 KiB calls, CBC, 128-bit key (higher is better)"
set ylabel "MiB/s (log scale)"
set logscale y
set yrange [5:*]
set xtics rotate by -40 left
label(c, d) = d eq "both" ? c : c." ".(d eq "encrypt" ? "enc" : "dec")
# Above each pair: ours divided by the best peer.
ratio(a, b) = (a > 0 && b > 0) ? sprintf("%.2f", a / b) : "n/a"
top(a, b) = (a > b ? a : b) * 1.25
plot "docs/bench-ciphers.tsv" every ::1 using 3:xtic(label(strcol(1), strcol(2))) title "Quillock" lc rgb "#2a7f3f", \
     "" every ::1 using 4 title "best of Crypto++, Botan, OpenSSL (TEA for ICE and TEA)" lc rgb "#9a9a9a", \
     "" every ::1 using ($0):(top($3, $4)):(ratio($3, $4)) with labels font ",9" notitle

# ---- whole files ---------------------------------------------------------------
set output "docs/bench-files.png"
set terminal pngcairo size 1200,560 font "DejaVu Sans,11" noenhanced
unset logscale y
set yrange [0:*]
set xtics norotate rotate by -25 left
set multiplot layout 1,2 title "One file, warm page cache (scripts/bench-files.sh)"
set title "Throughput (higher is better)"
set ylabel "MiB/s"
set key off
plot "docs/bench-files.tsv" every ::1 using 4:xtic(strcol(1)." ".strcol(2)) lc rgb "#2a7f3f"
set title "Peak memory (lower is better)"
set ylabel "MiB"
plot "docs/bench-files.tsv" every ::1 using ($5/1024):xtic(strcol(1)." ".strcol(2)) lc rgb "#3b6ea8"
unset multiplot

# ---- the authenticated format: whole commands on one file --------------------
unset logscale y
unset xtics
set xtics rotate by -20 left
set bmargin 7
set output "docs/bench-aead.png"
set title "One 1 GiB file, whole commands: bulk speed once key derivation and start-up are taken out (higher is better)"
set ylabel "MiB/s"
set yrange [0:*]
set key top right
plot "docs/bench-aead.tsv" every ::1::6 using 7:xtic(strcol(1)." ".strcol(2)) title "bulk MiB/s" lc rgb "#2a7f3f", \
     "" every ::1::6 using 6 title "whole command MiB/s" lc rgb "#9a9a9a"
