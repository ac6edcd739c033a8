set -e
arvenzactl controllers
arvenzactl list
