# The scaling figures of scripts/bench, drawn from the data files bench_report
# writes (--plot-data). Run as
#   gnuplot -e "data='DIR'; out='DIR'" bench/plots.gp
# and it writes out/lists.svg, out/exchange.svg and out/line_use.svg.
set terminal svg size 720,480 dynamic enhanced font "sans,12" background "white"
set datafile missing "?"
set key top left
set grid

# The build time of ReCreatReadVarList against the number of items, log-log:
# a straight line of slope 1 is a linear build, of slope 2 a quadratic one.
set output out."/lists.svg"
set title "ReCreatReadVarList: build time against items"
set logscale xy
set xrange [500:200000]
set format x "10^{%L}"
set xlabel "items"
set ylabel "ms per build"
plot data."/lists.dat" using 1:2 with linespoints title "single-station", \
     ""                using 1:3 with linespoints title "single-station, literal quadratic build", \
     ""                using 1:4 with linespoints title "multi-station", \
     ""                using 1:5 with linespoints title "multi-station, literal quadratic build"
unset logscale
set xrange [*:*]
set format x "%g"

# Instructions per exchange of each kind, and inside each bar what is left
# without journal and statistics where that build was counted.
set output out."/exchange.svg"
set title "Instructions per exchange (callgrind)"
set style fill solid 0.8 border -1
set xrange [-0.6:3.6]
set yrange [0:*]
set xlabel "exchange"
set ylabel "instructions"
plot data."/exchange.dat" using 0:3:(0.6):xtic(1) with boxes title "whole exchange", \
     ""                   using 0:4:(0.4) with boxes title "without journal and statistics", \
     ""                   using 0:3:(sprintf("%d", $3)) with labels offset 0,0.7 notitle
set xrange [*:*]
set yrange [*:*]

# Line use against the baud rate: exchanges per second over the wire limit.
set output out."/line_use.svg"
set title "tarvik-host against tarvik-sim --pace: line use"
set logscale x
set xlabel "baud"
set ylabel "exchanges/s / wire limit"
set yrange [0:1.05]
set xrange [5000:2000000]
set key bottom left
plot data."/line_use.dat" using 1:2 with linespoints pointtype 7 title "line use", \
     ""                   using 1:3 with points pointtype 2 pointsize 2 title "goal"
