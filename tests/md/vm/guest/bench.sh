# md's own recovery of a mirror's second half against the same recovery
# driven through the driver's block calls (arvenzactl rebuild, its start
# included), each timed until the mirror is in sync, in turns.
. /tests/lib.sh
rounds=2
FAST=2000000
echo $FAST > /proc/sys/dev/raid/speed_limit_max
ctl create raid1 1:1:1 1:2:1 --name Bench --yes > /dev/null || fail "create"
check wait_for 300 synced md0
target=$(dev 2)
now() { cut -d' ' -f1 /proc/uptime | tr -d .; }  # centiseconds
take_out() {
  mdadm /dev/md0 --fail "$target" --remove "$target" > /dev/null 2>&1 || fail "take out $target"
  mdadm --zero-superblock "$target" || fail "zero $target"
}
# Each copy starts from the disk added and md held at its first sector, so
# both time the copy alone: md let go, or arvenzactl rebuild taking it over.
taken() { [ "$(cat /sys/block/md0/md/dev-$(blk 2)/slot 2>/dev/null)" != none ] && grep -q recovery /proc/mdstat; }
added_held() {
  take_out
  echo 0 > /sys/block/md0/md/sync_max
  mdadm /dev/md0 --add "$target" > /dev/null 2>&1 || fail "add"
  check wait_for 10 taken
}
md_total=0 ours_total=0
r=0
while [ $r -lt $rounds ]; do
  added_held
  start=$(now)
  echo max > /sys/block/md0/md/sync_max
  check wait_for 600 synced md0
  md_total=$((md_total + $(now) - start))
  added_held
  start=$(now)
  arvenzactl rebuild Bench > /tmp/rebuild.out 2>&1 || fail "rebuild: $(tail -c 200 /tmp/rebuild.out)"
  check wait_for 60 synced md0
  ours_total=$((ours_total + $(now) - start))
  r=$((r + 1))
done
mib=$(($(cat /sys/block/md0/size) / 2048))
awk -v md="$md_total" -v ours="$ours_total" -v mib="$mib" -v n="$rounds" 'BEGIN {
  ratio = md / ours
  printf "md-bench: a %d MiB mirror half, %d rounds: md alone %.1f MiB/s, through the block calls %.1f MiB/s, ratio %.2f (goal >= 0.90)%s\n",
    mib, n, mib * n / (md / 100), mib * n / (ours / 100), ratio, (ratio >= 0.9 ? "" : " BELOW THE GOAL")
}'
