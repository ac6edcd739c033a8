# A disk holding a file system is refused, with the signature named.
. /tests/lib.sh
dd if=/dev/zero of=$(dev 2) bs=1M count=1 2>/dev/null
mke2fs -q $(dev 2) 2>/dev/null || mkfs.ext2 $(dev 2) >/dev/null 2>&1 || fail "no mkfs in the VM"
ctl create raid1 1:1:1 1:2:1 --yes 2>/tmp/err && fail "created over a file system"
cat /tmp/err
grep -q "file system (ext" /tmp/err || fail "the signature is not named"
[ -z "$(ls /sys/block | grep '^md')" ] || fail "an array was made"
