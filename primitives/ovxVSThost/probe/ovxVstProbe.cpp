// The plug-in test program: loads one library, asks it for its id and name, answers on
// descriptor 3 and ends. The scan starts it once per new file (see ovxVSThost::queryFile).
int ovxVstProbeMain(int argc, char** argv);

int main(int argc, char** argv)
{
    return ovxVstProbeMain(argc, argv);
}
