# Runs a window test ("$@") on a virtual X display with a window manager, as a user's desktop
# frames windows; exits 77 (skipped) where Xvfb or openbox is missing.
for tool in Xvfb openbox; do
    command -v "$tool" >/dev/null || { echo "$tool is missing"; exit 77; }
done
source "$(dirname "${BASH_SOURCE[0]}")/x-display.sh"
# The test environment asks for the offscreen platform; these tests need the display.
export QT_QPA_PLATFORM=xcb
"$@"
