# Notifier's commands: `make run` builds and starts the program, `make test` builds it and runs
# every test; a plain `make` builds both executables. Each installs what is missing first.
PRESET ?= default

.PHONY: all setup build run test bench clean

all: build

setup:
	bash scripts/setup.sh

build: setup
	cmake --preset $(PRESET)
	cmake --build --preset $(PRESET)

run: build
	bash scripts/run.sh build/win64/Notifier.exe

test: build
	ctest --preset $(PRESET)

bench: build
	bash bench/run.sh

clean:
	rm -rf build
