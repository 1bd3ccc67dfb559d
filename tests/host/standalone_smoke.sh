#!/usr/bin/env bash
# Starts the standalone app on the current X display, waits for its window, then closes it.
# With a screenshot path as second argument, also saves the root window as PNG (needs ImageMagick).
set -u
app="$1"
shot="${2:-}"
if [ -z "${DISPLAY:-}" ]; then
    # CTest reports exit code 77 as skipped; velloran.sh runs the suite under xvfb-run.
    echo "SKIPPED: no X display; run under xvfb-run"
    exit 77
fi
home=$(mktemp -d)
HOME="$home" "$app" > "$home/log" 2>&1 &
pid=$!
found=0
# Up to 50 s: a first start on a busy machine can be slow; CTest's timeout bounds the whole run.
for _ in $(seq 1 250); do
    if xwininfo -root -tree 2>/dev/null | grep -q '"Velloran"'; then
        found=1
        break
    fi
    if ! kill -0 "$pid" 2>/dev/null; then
        break
    fi
    sleep 0.2
done
sleep 1
alive=0
kill -0 "$pid" 2>/dev/null && alive=1
if [ -n "$shot" ] && [ $alive -eq 1 ]; then
    import -window root "$shot" 2>/dev/null || true
fi
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
cat "$home/log"
rm -rf "$home"
if [ $found -eq 1 ] && [ $alive -eq 1 ]; then
    echo "standalone window appeared"
    exit 0
fi
echo "standalone window did not appear (found=$found alive=$alive)"
exit 1
