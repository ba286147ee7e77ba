# Machines of the build farm, as plain Nix data.
{
  farm.name = "builders";
  farm.region = "eu-west";
  defaults = {
    cores = 8;
    memoryGiB = 32;
    features = [ "kvm" "big-parallel" ];
  };
  machines = [
    { host = "b1.example.org"; cores = 16; enabled = true; }
    { host = "b2.example.org"; cores = 8; enabled = false; note = null; }
  ];
  /* Seconds between health probes. */
  probeInterval = 2.5;
  motd = "Welcome to the \"builders\" farm.\n";
}
