#!/usr/bin/env bash
# clang-tidy as the tidy preset runs it beside the compiler (.clang-tidy holds the checks): the
# code that Qt's moc generates into the build folder is left out, as it is not ours to change.
# The arguments up to "--" name the checks and the source; the compile command follows.
for arg in "$@"; do
    [ "$arg" = "--" ] && break
    case "$arg" in
        *_autogen/*) exit 0 ;;
    esac
done
exec clang-tidy "$@"
