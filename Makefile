# Shortcuts for ./build.sh, which installs what is missing first.
.PHONY: build demo test clean
build:
	./build.sh build
demo:
	./build.sh demo
test:
	./build.sh test
clean:
	rm -rf build
