#!/usr/bin/env bash
# Checks a udev rule file for the unit ($1): udevadm verify where the system
# has it, and in any case that every rule reads as KEY OP "VALUE" pairs, and
# that both of the unit's USB identities get TAG+="uaccess".
set -euo pipefail
rule=${1:?usage: check-udev-rule.sh RULES-FILE}
if udevadm verify --help >/dev/null 2>&1; then
  udevadm verify "$rule"
fi
python3 - "$rule" <<'PY'
import re, sys
pair = re.compile(r'\s*([A-Z_]+(?:\{[^}]+\})?)\s*(==|!=|\+=|-=|:=|=)\s*"([^"]*)"\s*(,|$)')
tagged = set()
for number, line in enumerate(open(sys.argv[1]), 1):
    line = line.strip()
    if not line or line.startswith('#'):
        continue
    fields, pos = {}, 0
    while pos < len(line):
        m = pair.match(line, pos)
        if not m:
            sys.exit(f"{sys.argv[1]}:{number}: cannot read the rule from column {pos + 1}")
        fields[(m.group(1), m.group(2))] = m.group(3)
        pos = m.end()
    if fields.get(('TAG', '+=')) == 'uaccess':
        tagged.add((fields.get(('ATTR{idVendor}', '==')), fields.get(('ATTR{idProduct}', '=='))))
wanted = {('16d0', '06af'), ('eb03', '0920')}
if tagged != wanted:
    sys.exit(f"{sys.argv[1]}: uaccess for {sorted(tagged)}, expected {sorted(wanted)}")
PY
echo "udev rule: $rule reads, both identities tagged uaccess"
