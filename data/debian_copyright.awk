# Turns LICENSE into the package's copyright file in Debian's machine-readable format
# (copyright-format 1.0): one paragraph for every file, with the licence's text.
# LICENSE: the licence's name on its first line, then its "Copyright (c) YEAR HOLDER"
# lines, then its text. Variables: package, contact ("Name <address>").

function fail(message) {
    print "LICENSE:" NR ": " message > "/dev/stderr"
    failed = 1
    exit 1
}

NR == 1 {
    # Debian's short name for the licence.
    if ($0 == "MIT License") license = "Expat"
    else fail("no Debian short name known for \"" $0 "\"")
    next
}

!started && /^Copyright / {
    holder = $0
    sub(/^Copyright (\([cC]\) )?/, "", holder)
    holders[++nHolders] = holder
    next
}

!started && /^[ \t]*$/ { next }

{
    started = 1
    text[++nText] = $0
}

END {
    if (failed) exit 1
    if (nHolders == 0) fail("no \"Copyright\" line")
    if (nText == 0) fail("no licence text")
    while (nText > 0 && text[nText] ~ /^[ \t]*$/) nText--
    print "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"
    print "Upstream-Name: " package
    print "Upstream-Contact: " contact
    print ""
    print "Files: *"
    for (i = 1; i <= nHolders; i++) print (i == 1 ? "Copyright: " : "           ") holders[i]
    print "License: " license
    for (i = 1; i <= nText; i++) print (text[i] ~ /^[ \t]*$/ ? " ." : " " text[i])
}
