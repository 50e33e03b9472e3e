// TarnwellCore64: the helper that installs INF drivers and reads device-class names for the
// core library when the core library cannot do it itself. The pipe server comes later; until
// then the helper has nothing to serve and ends at once.
int main() {
    return 0;
}
