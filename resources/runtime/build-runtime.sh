#!/bin/sh
# Builds the private runtime resources from this machine's Debian programs:
#   python-runtime.tar.gz  "python/bin/python3" and its standard library, relocatable
#   caddy-runtime.tar.gz   the file "caddy"
#   ffmpeg-runtime         the ffmpeg executable
#   runtime-manifest.txt   one line per component: name, version, sha256 digest
# Archives are reproducible (sorted names, fixed times and owners, no gzip time stamp), and
# an output whose content did not change is left alone, so nothing downstream rebuilds.
#
# usage: build-runtime.sh OUTPUT_DIR PYTHON CADDY FFMPEG
set -eu
export LC_ALL=C
umask 022

if [ "$#" -ne 4 ]; then
    echo "usage: $0 OUTPUT_DIR PYTHON CADDY FFMPEG" >&2
    exit 2
fi
out=$1
python=$(readlink -f "$2")
caddy=$(readlink -f "$3")
ffmpeg=$(readlink -f "$4")

for tool in "$python" "$caddy" "$ffmpeg"; do
    if [ ! -x "$tool" ]; then
        echo "build-runtime: $tool is not an executable file" >&2
        exit 1
    fi
done

mkdir -p "$out"
# Beside the output folder, not inside it (that folder is installed as it is), and on the
# same file system, so that the final moves are renames.
work=$(mktemp -d "$(dirname "$out")/.runtime-build.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

# The tools run with a home inside the work folder: Caddy's certificate library makes "~/.step"
# even for "caddy version", and a build writes nothing into the user's home.
home="$work/home"
mkdir "$home"
in_work_home() {
    env HOME="$home" STEPPATH="$home/.step" XDG_DATA_HOME="$home/.local/share" \
        XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" \
        XDG_STATE_HOME="$home/.local/state" "$@"
}

# -I -S: the build environment's PYTHON* variables and site packages must not matter.
python_version=$(in_work_home "$python" -I -S -c 'import platform; print(platform.python_version())')
python_series=$(in_work_home "$python" -I -S -c 'import sys; print("%d.%d" % sys.version_info[:2])')
stdlib=$(in_work_home "$python" -I -S -c 'import os; print(os.path.dirname(os.__file__))')
caddy_version=$(in_work_home "$caddy" version | awk 'NR == 1 { sub(/^v/, "", $1); print $1 }')
ffmpeg_version=$(in_work_home "$ffmpeg" -version | awk 'NR == 1 { print $3 }')

# CPython finds its prefix from lib/pythonX.Y/os.py next to bin/, so the tree below moves freely.
lib="$work/python/lib/python$python_series"
mkdir -p "$work/python/bin" "$lib"
cp "$python" "$work/python/bin/python3"
chmod 0755 "$work/python/bin/python3"
cp -R "$stdlib/." "$lib/"
# Tests, GUI tools, the pip bootstrap, byte code, the build-only config folder, Debian's
# sitecustomize hook (a link into /etc) and third-party packages are not part of the runtime.
rm -rf "$lib/test" "$lib/idlelib" "$lib/tkinter" "$lib/turtledemo" "$lib/ensurepip" \
       "$lib/lib2to3/tests" "$lib"/config-"$python_series"* "$lib/sitecustomize.py"
for packages in site-packages dist-packages; do
    if [ -d "$lib/$packages" ]; then
        find "$lib/$packages" -mindepth 1 -delete
    fi
done
find "$lib" -name __pycache__ -type d -prune -exec rm -rf {} +
find "$lib" -name '*.py[co]' -type f -delete

mkdir "$work/caddy-root"
cp "$caddy" "$work/caddy-root/caddy"
chmod 0755 "$work/caddy-root/caddy"

archive() { # archive DEST ROOT NAME
    tar --sort=name --format=gnu --mtime=@0 --owner=0 --group=0 --numeric-owner \
        --mode='u=rwX,go=rX' -C "$2" -cf - "$3" | gzip -n -6 > "$1"
}
archive "$work/python-runtime.tar.gz" "$work" python &
python_job=$!
archive "$work/caddy-runtime.tar.gz" "$work/caddy-root" caddy &
caddy_job=$!
cp "$ffmpeg" "$work/ffmpeg-runtime"
chmod 0755 "$work/ffmpeg-runtime"
wait "$python_job"
wait "$caddy_job"

digest() {
    sha256sum "$1" | awk '{ print $1 }'
}
{
    printf 'python %s sha256:%s\n' "$python_version" "$(digest "$work/python-runtime.tar.gz")"
    printf 'caddy %s sha256:%s\n' "$caddy_version" "$(digest "$work/caddy-runtime.tar.gz")"
    printf 'ffmpeg %s sha256:%s\n' "$ffmpeg_version" "$(digest "$work/ffmpeg-runtime")"
} > "$work/runtime-manifest.txt"

for name in python-runtime.tar.gz caddy-runtime.tar.gz ffmpeg-runtime runtime-manifest.txt; do
    if ! cmp -s "$work/$name" "$out/$name"; then
        mv -f "$work/$name" "$out/$name"
    fi
done
