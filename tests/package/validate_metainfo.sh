#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The AppStream metainfo passes appstreamcli's validation with no remark of
# any kind, down to "pedantic", on AppStream 0.16 (Debian 12) and 1.0
# (Debian 13) alike.
# Usage: validate_metainfo.sh METAINFO
set -eu
metainfo=$1
said=$(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1) || true
printf '%s\n' "$said"
version=$(appstreamcli --version | sed -n 's/^AppStream version: *//p')
remarks=$(printf '%s\n' "$said" | grep -E '^[IWEP]: ' || true)
# AppStream 1.0 wants <developer>, which 0.16 does not know yet; the element
# that 0.16 knows, <developer_name>, is deprecated in 1.0.
case "$version" in
0.*) remarks=$(printf '%s\n' "$remarks" | grep -vE '^I: [^ ]+ unknown-tag developer$' || true) ;;
esac
if [ -n "$remarks" ]; then
    echo "FAIL: appstreamcli $version remarks on $metainfo" >&2
    exit 1
fi
echo "appstreamcli $version finds nothing to remark on"
