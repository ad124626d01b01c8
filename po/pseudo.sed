# en@pseudo: the text wrapped in markers, new lines at its start and end
# left outside (msgfilter hands each text over whole: sed -z).
s/^\(\n*\)\(.*[^\n]\)\(\n*\)$/\1⟦\2⟧\3/
# A menu item's accelerator ("&New...\tCtrl+N") stays outside, for the
# toolkit to read.
s/^\(\n*⟦[^\t]*\)\t\(.*\)⟧\(\n*\)$/\1⟧\t\2\3/
