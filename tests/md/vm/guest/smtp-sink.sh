# One SMTP session on standard input and output; the message goes to /tmp/mail.txt.
printf '220 vm ESMTP\r\n'
while read -r line; do
  line=$(printf '%s' "$line" | tr -d '\r')
  case "$line" in
    DATA)
      printf '354 go on\r\n'
      while read -r d; do d=$(printf '%s' "$d" | tr -d '\r'); [ "$d" = . ] && break; echo "$d" >> /tmp/mail.txt; done
      printf '250 queued\r\n' ;;
    QUIT) printf '221 bye\r\n'; exit 0 ;;
    EHLO*|HELO*) printf '250 vm\r\n' ;;
    *) printf '250 ok\r\n' ;;
  esac
done
