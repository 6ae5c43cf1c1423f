# Turns CHANGELOG.md into the changelog of a native Debian package.
# CHANGELOG.md: "## VERSION - YYYY-MM-DD" opens an entry (newest first); "### Title" opens a
# group of items; "- " opens an item, continued by the indented lines below it; other text
# is a paragraph; a blank line ends an item or a paragraph. What comes before the first
# entry (the title, the preamble and an "## Unreleased" section of changes not yet in a
# version) is left out; "## Unreleased" may come only there, once.
# Variables: package, version (the newest entry must have it), maintainer ("Name <address>").
# Every line written is at most 80 characters: the text is wrapped again at 78.

function fail(message) {
    print "CHANGELOG.md:" NR ": " message > "/dev/stderr"
    failed = 1
    exit 1
}

function spaces(n,    s) {
    s = ""
    while (n-- > 0) s = s " "
    return s
}

# Writes text after a bullet, wrapped at 78 columns, continuation lines under its first word.
function wrap(text, bullet,    words, n, i, line, indent) {
    gsub(/`/, "", text)
    n = split(text, words, " ")
    indent = spaces(length(bullet))
    line = bullet
    for (i = 1; i <= n; i++) {
        if (line != bullet && length(line) + 1 + length(words[i]) > 78) {
            print line
            line = indent
        }
        line = line (line == bullet || line == indent ? "" : " ") words[i]
    }
    if (line != bullet) print line
}

# Writes the item or paragraph being gathered.
function flush() {
    if (pending == "") return
    wrap(pending, inGroup ? "    - " : "  * ")
    pending = ""
}

# 0 is Sunday (Sakamoto's method).
function weekday(y, m, d,    t) {
    split("0 3 2 5 0 3 5 1 4 6 2 4", t, " ")
    if (m < 3) y--
    return (y + int(y / 4) - int(y / 100) + int(y / 400) + t[m] + d) % 7
}

function trailer() {
    flush()
    print ""
    print " -- " maintainer "  " date
}

BEGIN {
    split("Sun Mon Tue Wed Thu Fri Sat", dayNames, " ")
    split("Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec", monthNames, " ")
    entries = 0
}

/^## Unreleased$/ {
    if (entries > 0 || unreleased)
        fail("\"## Unreleased\" must come once, before the newest entry")
    unreleased = 1
    next
}

/^## / {
    if (!match($0, /^## [0-9][0-9A-Za-z.+~]* - [0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]$/))
        fail("an entry's heading must read \"## VERSION - YYYY-MM-DD\", not \"" $0 "\"")
    if (entries > 0) {
        trailer()
        print ""
    }
    entryVersion = $2
    if (entries == 0 && entryVersion != version)
        fail("the newest entry is " entryVersion ", but the package is version " version)
    split($4, ymd, "-")
    y = ymd[1] + 0; m = ymd[2] + 0; d = ymd[3] + 0
    if (m < 1 || m > 12 || d < 1 || d > 31) fail("no such date: " $4)
    date = sprintf("%s, %02d %s %04d 00:00:00 +0000", dayNames[weekday(y, m, d) + 1], d,
                   monthNames[m], y)
    print package " (" entryVersion ") unstable; urgency=medium"
    print ""
    entries++
    inGroup = 0
    pending = ""
    next
}

entries == 0 { next }

/^### / {
    flush()
    title = substr($0, 5)
    sub(/:$/, "", title)
    wrap(title ":", "  * ")
    inGroup = 1
    next
}

/^[ \t]*$/ { flush(); next }

/^- / { flush(); pending = substr($0, 3); next }

/^[ \t]/ && pending != "" { sub(/^[ \t]+/, ""); pending = pending " " $0; next }

{ pending = (pending == "") ? $0 : (pending " " $0) }

END {
    if (failed) exit 1
    if (entries == 0) {
        print "CHANGELOG.md: no entry (\"## VERSION - YYYY-MM-DD\") found" > "/dev/stderr"
        exit 1
    }
    trailer()
}
