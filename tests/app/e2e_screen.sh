# Sourced inside the end-to-end scripts' Xvfb session, where out names the output folder and
# pid the program: screenshots by name, crops of them, their comparison, and the program's
# being alive after a step.
shot() { import -window root "$out/$1.png"; }
crop() { convert "$out/$1.png" -crop "$2" +repage "$out/$3.png"; }
same() { [ "$(compare -metric AE "$out/$1.png" "$out/$2.png" null: 2>&1 || true)" = 0 ]; }
alive() { kill -0 $pid 2>/dev/null || { echo "the program ended after: $1"; exit 1; }; }
