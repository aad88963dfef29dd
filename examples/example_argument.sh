# Sourced by run_example.sh and test_unreachable.sh: what each example takes on its command
# line to reach a server on loopback port PORT. The test server takes any user and password.
# Usage: example_argument NAME PORT (prints the argument; status 2 for an unknown NAME)
example_argument() {
    case $1 in
    fruit | pieces) echo "SERVER=127.0.0.1;PORT_NO=$2;UID=sys;PWD=manager" ;;
    stock) echo "DSN=127.0.0.1;PORT_NO=$2" ;;
    orchard) echo "$2" ;;
    *) echo "no example named $1 (fruit, stock, orchard or pieces)" >&2; return 2 ;;
    esac
}
